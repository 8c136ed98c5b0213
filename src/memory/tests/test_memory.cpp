// Memory blocks: pass-through and pool behaviour, allocation in a block, the registered
// list with its checks, and the memory summary file.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "memory/Mem_Manager.h"
#include <gtest/gtest.h>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// Checks the three kinds of block first and then the manager that lists them. The block tests use
// both the members of Mem_CBlock and the free functions taking a block, which have to agree on the
// same counters. With-free blocks enter g_oMemoryManager when built and leave it when destroyed,
// so tests expecting an empty list rely on earlier blocks being gone. The manager tests run in a
// fixture that points the root directory at a temporary folder. Checks on the number of assertion
// reports are made only when that kind of assertion is enabled.
TEST(MemBlock, ModesOtherThanWithFreeAndPoolArePassThroughWithoutReservingMemory)
{
    // The cast value is no mode this test knows by name. It has to fall back to pass-through like
    // NoBlock itself.
    const MEM_eBlockMode a_eModes[] = {MEM_eBlockMode_NoBlock, (MEM_eBlockMode)12345};
    for (MEM_eBlockMode eMode : a_eModes)
    {
        // The size and the name are given but must be ignored: the block reports size 0 and an
        // empty name.
        Mem_CBlock oBlock(eMode, 96 << 20, "Gui Memory Block");
        EXPECT_EQ(oBlock.m_fn_eGetBlockMode(), MEM_eBlockMode_NoBlock);
        EXPECT_EQ(oBlock.m_fn_iGetSize(), 0);
        EXPECT_EQ(oBlock.m_fn_p_vGetDataBlockAddress(), nullptr);
        EXPECT_STREQ(oBlock.m_fn_szGetName(), "");
        EXPECT_FALSE(g_oMemoryManager.m_fn_bIsRegistered(&oBlock));
    }
}

TEST(MemBlock, PassThroughAllocationsOutliveTheirBlock)
{
    // Declared outside the inner scope so that the text can be read and freed after the block is
    // destroyed.
    char *szText;
    {
        Mem_CBlock oBlock(MEM_eBlockMode_NoBlock, 4096, "Timer lib block");
        // Six bytes hold "hello" and its terminator exactly.
        szText = (char *)fn_p_vMemAlloc(6, &oBlock);
        ASSERT_NE(szText, nullptr);
        strcpy(szText, "hello");
        // Reallocating null allocates; reallocating keeps the contents.
        char *szOther = (char *)oBlock.m_fn_p_vRealloc(nullptr, 4);
        ASSERT_NE(szOther, nullptr);
        oBlock.m_fn_vFree(szOther);
        // The large new size makes a move likely, so the text read later shows that the contents
        // were carried over.
        szText = (char *)oBlock.m_fn_p_vRealloc(szText, 100000);
        ASSERT_NE(szText, nullptr);
        fn_vMemFree(nullptr, &oBlock);
    }
    EXPECT_STREQ(szText, "hello");
    // No block is named here because the one that handed out the memory no longer exists.
    fn_vMemFree(szText, nullptr);
}

TEST(MemBlock, WithFreeBlockCountsItsAllocationsWithinItsSize)
{
    ui32x uiReports = fn_uiAssertGetReportCount();
    {
        // The inner scope destroys the block before the registered count is checked at the end.
        Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1000, "Timer lib block");
        EXPECT_EQ(oBlock.m_fn_eGetBlockMode(), MEM_eBlockMode_WithFree);
        EXPECT_EQ(oBlock.m_fn_iGetSize(), 1000);
        EXPECT_STREQ(oBlock.m_fn_szGetName(), "Timer lib block");
        EXPECT_TRUE(g_oMemoryManager.m_fn_bIsRegistered(&oBlock));
        EXPECT_EQ(oBlock.m_fn_p_vGetDataBlockAddress(), nullptr) << "nothing is reserved";

        // Each step: an allocation (size), a reallocation of the first (size) or a free of
        // the first; then whether it succeeded, and the bytes and allocations live after it.
        char *szFirst = (char *)oBlock.m_fn_p_vAlloc(600);
        ASSERT_NE(szFirst, nullptr);
        strcpy(szFirst, "kept");
        EXPECT_EQ(oBlock.m_fn_llGetUsed(), 600);
        EXPECT_EQ(oBlock.m_fn_iGetAllocationCount(), 1);
        // 600 + 401 = 1001 is one byte more than the block's 1000.
        EXPECT_EQ(fn_p_vMemAlloc(401, &oBlock), nullptr) << "past the bound: refused, nothing counted";
        EXPECT_EQ(oBlock.m_fn_llGetUsed(), 600);
        void *p_vSecond = fn_p_vMemAlloc(400, &oBlock);
        ASSERT_NE(p_vSecond, nullptr) << "exactly up to the bound fits";
        EXPECT_EQ(oBlock.m_fn_llGetUsed(), 1000);
        // With 400 bytes held by the second allocation, replacing 600 by 601 would give 1001. The
        // refusal must not free the old area.
        EXPECT_EQ(oBlock.m_fn_p_vRealloc(szFirst, 601), nullptr) << "growing past the bound is refused";
        EXPECT_STREQ(szFirst, "kept") << "and leaves the old allocation as it was";
        fn_vMemFree(p_vSecond, &oBlock);
        // The new size replaces the old one in the count: 900 bytes are used afterwards, not 600 +
        // 900, and it remains one allocation.
        szFirst = (char *)oBlock.m_fn_p_vRealloc(szFirst, 900);
        ASSERT_NE(szFirst, nullptr);
        EXPECT_STREQ(szFirst, "kept");
        EXPECT_EQ(oBlock.m_fn_llGetUsed(), 900);
        EXPECT_EQ(oBlock.m_fn_iGetAllocationCount(), 1);
        EXPECT_EQ(oBlock.m_fn_p_vAlloc(-1), nullptr);
        oBlock.m_fn_vFree(szFirst);
        EXPECT_EQ(oBlock.m_fn_llGetUsed(), 0);
        EXPECT_EQ(oBlock.m_fn_iGetAllocationCount(), 0);

        // Arrays of objects and containers take their memory from the block too.
        std::string *poTexts = Mem_fn_poNewArray<std::string>(&oBlock, 3);
        ASSERT_NE(poTexts, nullptr);
        poTexts[2] = "third";
        // Comparing with the size less one means "at least three strings", which leaves room for
        // extra bytes kept with the array.
        EXPECT_GT(oBlock.m_fn_llGetUsed(), i64x(3 * sizeof(std::string)) - 1);
        EXPECT_EQ(Mem_fn_poNewArray<std::string>(&oBlock, 1000), nullptr);
        // Only the array is passed, not its block. The used count of 0 checked below shows that
        // the memory still went back to the right one.
        Mem_fn_vDeleteArray(poTexts);
        {
            std::vector<i32x, Mem_TAllocator<i32x>> oValues{Mem_TAllocator<i32x>(&oBlock)};
            // The allocator carries the block, so the vector's storage is counted like a direct
            // allocation.
            oValues.resize(100);
            EXPECT_EQ(oBlock.m_fn_iGetAllocationCount(), 1);
            // 1000 values of four bytes exceed the 1000-byte bound. A container cannot handle a
            // null result, so the refusal has to arrive as an exception.
            EXPECT_THROW(oValues.resize(1000), std::bad_alloc);
        }
        EXPECT_EQ(oBlock.m_fn_llGetUsed(), 0);
    }
    // The block was registered inside the scope, so a count of 0 shows that its destructor removed
    // it.
    EXPECT_EQ(g_oMemoryManager.m_fn_iGetBlockCount(), 0);
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
    {
        EXPECT_GT(fn_uiAssertGetReportCount(), uiReports) << "refusals are reported";
    }
}

TEST(MemBlock, PoolCarvesAllocationsInOrderAndFreeChangesNothing)
{
    Mem_CBlock oPool(MEM_eBlockMode_WithoutFree, 16, "pool");
    EXPECT_EQ(oPool.m_fn_eGetBlockMode(), MEM_eBlockMode_WithoutFree);
    EXPECT_STREQ(oPool.m_fn_szGetName(), "pool");
    ui8x *p_ucFirst = (ui8x *)oPool.m_fn_p_vAlloc(3);
    ui8x *p_ucSecond = (ui8x *)fn_p_vMemAlloc(3, &oPool);
    EXPECT_EQ(p_ucFirst, oPool.m_fn_p_vGetDataBlockAddress());
    // Areas follow each other without padding: after 3 bytes the next one starts at offset 3,
    // whatever its alignment.
    EXPECT_EQ(p_ucSecond, p_ucFirst + 3);
    fn_vMemFree(p_ucFirst, &oPool);
    oPool.m_fn_vFree(p_ucSecond);
    fn_vMemFree(nullptr, &oPool);
    // The two areas freed above are not reused, so the next address is 3 + 3 = 6 bytes in. A
    // request for 0 bytes returns that address without moving it, and the 1-byte request after it
    // gets the same one. The free area then starts at 7.
    EXPECT_EQ(oPool.m_fn_p_vAlloc(0), p_ucFirst + 6);
    EXPECT_EQ(oPool.m_fn_p_vAlloc(1), p_ucFirst + 6);
    EXPECT_EQ(oPool.m_fn_p_vGetFirstFreeBlock(), p_ucFirst + 7);
}

TEST(MemBlock, PoolRefusesWhatDoesNotFitAndReallocation)
{
    // Each case: allocations made in order in a 10-byte pool, and whether each succeeds.
    struct
    {
        std::vector<i32x> m_oSizes;
        std::vector<bool> m_oSucceeds;
    } a_oCases[] = {
        {{10}, {true}},
        {{11}, {false}},
        {{4, 7, 6}, {true, false, true}},
        {{-1, 10}, {false, true}},
        {{0x7FFFFFFF, 1}, {false, true}},
    };
    // A refused request must take nothing from the pool. With sizes 4, 7 and 6, the second would
    // end at 11 and fails, and the third still fits because 4 + 6 = 10. The negative and the
    // largest 32-bit size must be refused without upsetting the request after them.
    for (const auto &roCase : a_oCases)
    {
        // The sanitizer build catches any write outside the 10 bytes.
        Mem_CBlock oPool(MEM_eBlockMode_WithoutFree, 10, "small");
        for (size_t i = 0; i < roCase.m_oSizes.size(); ++i)
        {
            void *p_vArea = oPool.m_fn_p_vAlloc(roCase.m_oSizes[i]);
            EXPECT_EQ(p_vArea != nullptr, roCase.m_oSucceeds[i]) << i;
            // Filling the whole area shows that the pool really owns as many bytes as it granted.
            if (p_vArea)
                memset(p_vArea, 0xAB, (size_t)roCase.m_oSizes[i]);
        }
        void *p_vFree = oPool.m_fn_p_vGetFirstFreeBlock();
        // A pool refuses reallocation even of null, where a pass-through block would allocate. The
        // free position compared below must not move either.
        EXPECT_EQ(oPool.m_fn_p_vRealloc(oPool.m_fn_p_vGetDataBlockAddress(), 4), nullptr);
        EXPECT_EQ(oPool.m_fn_p_vRealloc(nullptr, 4), nullptr);
        EXPECT_EQ(oPool.m_fn_p_vGetFirstFreeBlock(), p_vFree);
    }
}

TEST(MemBlock, PoolWithInvalidSizeHoldsNothing)
{
    const i32x a_iSizes[] = {0, -8};
    for (i32x iSize : a_iSizes)
    {
        Mem_CBlock oPool(MEM_eBlockMode_WithoutFree, iSize, "empty");
        // In a pool that holds nothing even 0 bytes give null, unlike in one with memory behind
        // it.
        EXPECT_EQ(oPool.m_fn_p_vAlloc(0), nullptr);
        EXPECT_EQ(oPool.m_fn_p_vAlloc(1), nullptr);
    }
    Mem_CBlock oUnnamed(MEM_eBlockMode_WithoutFree, 8, nullptr);
    EXPECT_STREQ(oUnnamed.m_fn_szGetName(), "");
    // 300 characters are cut to the 255 that a block name can hold.
    std::string oLong(300, 'n');
    Mem_CBlock oLongName(MEM_eBlockMode_WithoutFree, 8, oLong.c_str());
    EXPECT_EQ(strlen(oLongName.m_fn_szGetName()), 255u);
}

namespace
{
struct Mem_STestObject
{
    explicit Mem_STestObject(bool _bThrow)
    {
        // Throwing from the constructor leaves an object that was allocated but never built, the
        // case tested at the end of the next test.
        if (_bThrow)
            throw std::runtime_error("refused");
        m_iValue = 42;
    }
    i32x m_iValue = 0;
};
} // namespace

TEST(MemBlock, ObjectsAreCreatedInABlock)
{
    Mem_CBlock oPool(MEM_eBlockMode_WithoutFree, 64, "objects");
    Mem_STestObject *poObject = new (&oPool) Mem_STestObject(false);
    EXPECT_EQ((void *)poObject, oPool.m_fn_p_vGetDataBlockAddress());
    EXPECT_EQ(poObject->m_iValue, 42);
    // The destructor is called by hand because the memory belongs to the pool. Returning it is a
    // separate step that names the block.
    poObject->~Mem_STestObject();
    fn_vMemFree(poObject, &oPool);

    // A throwing constructor hands its memory back through the same block.
    Mem_CBlock oHeap(MEM_eBlockMode_WithFree, 64, "heap");
    // When a constructor throws, C++ calls the operator delete whose extra parameters match those
    // of the operator new used. Without that match the bytes would stay counted in the block.
    EXPECT_THROW(new (&oHeap) Mem_STestObject(true), std::runtime_error);
}

class MemManagerTest : public ::testing::Test
{
protected:
    // The old root is saved before it is replaced, so that later tests see the directory they
    // started with.
    void SetUp() override
    {
        m_oOldRoot = Mem_fn_oGetRootDirectory();
        Mem_fn_vSetRootDirectory(m_oFolder.m_fn_roGet().c_str());
    }
    // This runs before the fixture's members are destroyed, so the root no longer points into the
    // temporary folder when that goes away.
    void TearDown() override { Mem_fn_vSetRootDirectory(m_oOldRoot.c_str()); }
    Test_CTempFolder m_oFolder;
    std::string m_oOldRoot;
};

TEST_F(MemManagerTest, SummaryWithoutRegisteredBlocksHoldsHeaderAndZeroTotals)
{
    // The expected text below holds only if no earlier test left a block registered.
    ASSERT_EQ(g_oMemoryManager.m_fn_iGetBlockCount(), 0);
    EXPECT_STREQ(g_oMemoryManager.m_fn_szGetExeName(), "Zelvane");
    std::string oCurrent = Plat_fn_oGetCurrentDirectory();
    g_oMemoryManager.m_fn_vWriteSumUp();
    g_oMemoryManager.m_fn_vWriteSumUp(); // rewriting truncates
    EXPECT_EQ(Plat_fn_oGetCurrentDirectory(), oCurrent);
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("MemLog/MemorySumUp_Zelvane.log")),
              "Block\t\t\t Size Ko\t\tAllocated Ko\t\t Nb malloc\n"
              "Total Allocated Ko:0\t\t Total nb malloc:0\n");
    std::vector<Plat_SDirEntry> oEntries;
    ASSERT_TRUE(Plat_fn_bListDirectory(m_oFolder.m_fn_oPath("MemLog").c_str(), oEntries));
    // With no block registered, the summary is the one file written.
    EXPECT_EQ(oEntries.size(), 1u);
}

TEST_F(MemManagerTest, RegisteredBlocksAreListedInOrderWithTheirLogs)
{
    // A separate manager keeps the list and the file names under the test's control. It is
    // declared before the blocks and so destroyed after them, which is why they are removed by
    // hand below.
    MemoryManager oManager("Tool");
    Mem_CBlock oFirst(MEM_eBlockMode_WithoutFree, 4096, "first/pool");
    Mem_CBlock oSecond(MEM_eBlockMode_WithoutFree, 2047, "second");
    Mem_CBlock oPassThrough(MEM_eBlockMode_NoBlock, 100, "pass");
    oFirst.m_fn_p_vAlloc(100);
    oManager.m_fn_vAddBlock(&oFirst);
    oManager.m_fn_vAddBlock(&oSecond);
    oManager.m_fn_vAddBlock(&oPassThrough);
    // Taken after the three valid adds, so that only the deliberate mistakes that follow are
    // counted.
    ui32x uiReports = fn_uiAssertGetReportCount();
    oManager.m_fn_vAddBlock(&oFirst);
    EXPECT_EQ(oManager.m_fn_iGetBlockCount(), 3);
    oManager.m_fn_vWriteSumUp();
    // Sizes are divided by 1024 and rounded down: 4096 gives 4 and 2047 gives 1. The pool shows no
    // used bytes although 100 were carved, and the pass-through block has neither name nor size.
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("MemLog/MemorySumUp_Tool.log")),
              "Block\t\t\t Size Ko\t\tAllocated Ko\t\t Nb malloc\n"
              "first/pool\t\t\t4\t\t0\t\t0\n"
              "second\t\t\t1\t\t0\t\t0\n"
              "\t\t\t0\t\t0\t\t0\n"
              "Total Allocated Ko:0\t\t Total nb malloc:0\n");
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("MemLog/Tool_first_pool.log")),
              ";Memory used in bytes\n0\n;Number of allocations\n0\n;Size of the block in bytes\n4096\n"
              ";Memory free in bytes\n3996\n");
    EXPECT_TRUE(Plat_fn_bFileExists(m_oFolder.m_fn_oPath("MemLog/Tool_second.log").c_str()));
    oManager.m_fn_vRemoveBlock(&oSecond);
    // The second removal finds nothing and must leave the other two entries in place.
    oManager.m_fn_vRemoveBlock(&oSecond);
    oManager.m_fn_vRemoveBlock(&oFirst);
    oManager.m_fn_vRemoveBlock(&oPassThrough);
    EXPECT_EQ(oManager.m_fn_iGetBlockCount(), 0);
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
    {
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 3) << "duplicate add, pass-through log, missing remove";
    }
}

TEST_F(MemManagerTest, SummaryShowsWhatWithFreeBlocksHold)
{
    {
        Mem_CBlock oNet(MEM_eBlockMode_WithFree, 16 << 20, "Net");
        Mem_CBlock oActors(MEM_eBlockMode_WithFree, 1 << 20, "NetActor Server block");
        void *p_vA = fn_p_vMemAlloc(3000, &oNet);
        void *p_vB = fn_p_vMemAlloc(2000, &oNet);
        void *p_vC = fn_p_vMemAlloc(100, &oActors);
        // Net holds 3000 + 2000 = 5000 bytes, shown as 4 Ko, and the 100 bytes of the other block
        // show as 0. The total is 5100 / 1024 = 4.
        g_oMemoryManager.m_fn_vWriteSumUp();
        EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("MemLog/MemorySumUp_Zelvane.log")),
                  "Block\t\t\t Size Ko\t\tAllocated Ko\t\t Nb malloc\n"
                  "Net\t\t\t16384\t\t4\t\t2\n"
                  "NetActor Server block\t\t\t1024\t\t0\t\t1\n"
                  "Total Allocated Ko:4\t\t Total nb malloc:3\n");
        EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("MemLog/Zelvane_Net.log")),
                  ";Memory used in bytes\n5000\n;Number of allocations\n2\n;Size of the block in bytes\n16777216\n"
                  ";Memory free in bytes\n16772216\n");
        // The summary needed live allocations, so they are returned only now, each to the block it
        // came from.
        fn_vMemFree(p_vA, &oNet);
        fn_vMemFree(p_vB, &oNet);
        fn_vMemFree(p_vC, &oActors);
    }
    EXPECT_EQ(g_oMemoryManager.m_fn_iGetBlockCount(), 0);
}
