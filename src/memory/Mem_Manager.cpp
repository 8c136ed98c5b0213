// The registered-block list with its checks, and the memory summary and block logs.
#include "memory/Mem_Manager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps a singly linked list of registered blocks and writes what they report to log files. Blocks
// are appended at the tail, so the summary lists them in registration order. The list owns its
// malloc'ed nodes but not the blocks they point at, so a block has to be removed before it dies.
// m_fn_vWriteSumUp walks the list twice, once for a log per block and once for the summary, and
// both go to the MemLog folder under the root directory set at that moment. The root directory
// itself is held by the platform layer.
std::string Mem_fn_oGetRootDirectory()
{
    return Plat_fn_szGetRootDirectory();
}

void Mem_fn_vSetRootDirectory(const char *_szPath)
{
    Plat_fn_vSetRootDirectory(_szPath);
}

MemoryManager &Mem_fn_roGetMemoryManager()
{
    static MemoryManager s_oManager("Zelvane");
    return s_oManager;
}

// This reference is bound during static initialisation, in no fixed order relative to other source
// files. Code that can run that early has to call Mem_fn_roGetMemoryManager instead, which builds
// the manager on demand.
MemoryManager &g_oMemoryManager = Mem_fn_roGetMemoryManager();

MemoryManager::MemoryManager(const char *_szExeName) : m_p_oFirstBlock(nullptr), m_bIsInitialized(1)
{
    const char *szName = _szExeName ? _szExeName : "";
    // The buffer holds 254 characters and the terminator. A longer name is reported, then cut to
    // fit by snprintf.
    ZV_ASSERT(strlen(szName) < 255, "Bad parameter.");
    snprintf(m_a255_cExeName, sizeof(m_a255_cExeName), "%s", szName);
}

MemoryManager::~MemoryManager()
{
    ZV_ASSERT(m_p_oFirstBlock == nullptr, "Memory error: You forgot to delete a memory block: Push on the Ignore Button "
                                          "and verify in the ForgottenFree directory.");
    while (m_p_oFirstBlock)
    {
        Mem_SNode *poNext = m_p_oFirstBlock->m_poNext;
        // Only the node is freed, never the block it points at. The next pointer was read first
        // because the node is gone after this call.
        free(m_p_oFirstBlock);
        m_p_oFirstBlock = poNext;
    }
    m_bIsInitialized = 0;
}

void MemoryManager::m_fn_vAddBlock(Mem_CBlock *_poBlock)
{
    // Storage of a global manager is zero until its constructor ran.
    ZV_ASSERT(m_bIsInitialized, "Memory error: Do not create memory blocks in global variables: MemoryManager must "
                                "be initialized first.");
    // The assertion only reports, so this test is what keeps the list untouched. A null block is
    // dropped without a report.
    if (!m_bIsInitialized || !_poBlock)
        return;
    // Each block is in the list at most once, which is why a single removal is enough to forget
    // it.
    bool bKnown = m_fn_bIsRegistered(_poBlock);
    ZV_ASSERT(!bKnown, fn_szFormat("Memory error: Block %s already added to list.", _poBlock->m_fn_szGetName()));
    if (bKnown)
        return;
    // Nodes come from malloc, not from a block, so the bookkeeping does not show up in the figures
    // it reports.
    Mem_SNode *poNode = (Mem_SNode *)malloc(sizeof(Mem_SNode));
    if (!poNode)
        return;
    poNode->m_poNext = nullptr;
    poNode->m_poBlock = _poBlock;
    // Walking the links rather than the nodes lets an empty list and a filled one share the same
    // append.
    Mem_SNode **ppoLink = &m_p_oFirstBlock;
    while (*ppoLink)
        ppoLink = &(*ppoLink)->m_poNext;
    *ppoLink = poNode;
}

void MemoryManager::m_fn_vRemoveBlock(Mem_CBlock *_poBlock)
{
    // Blocks are matched by address alone. Holding the link that leads to the node makes unlinking
    // the first one no special case.
    for (Mem_SNode **ppoLink = &m_p_oFirstBlock; *ppoLink; ppoLink = &(*ppoLink)->m_poNext)
        if ((*ppoLink)->m_poBlock == _poBlock)
        {
            Mem_SNode *poNode = *ppoLink;
            *ppoLink = poNode->m_poNext;
            free(poNode);
            return;
        }
    // A null argument also ends here, since null is never added, and is reported with an empty
    // name.
    ZV_ASSERT(false, fn_szFormat("Memory error: Block %s not found in list.", _poBlock ? _poBlock->m_fn_szGetName() : ""));
}

bool MemoryManager::m_fn_bIsRegistered(const Mem_CBlock *_poBlock) const
{
    for (Mem_SNode *poNode = m_p_oFirstBlock; poNode; poNode = poNode->m_poNext)
        if (poNode->m_poBlock == _poBlock)
            return true;
    return false;
}

i32x MemoryManager::m_fn_iGetBlockCount() const
{
    i32x iCount = 0;
    for (Mem_SNode *poNode = m_p_oFirstBlock; poNode; poNode = poNode->m_poNext)
        ++iCount;
    return iCount;
}

// The folder "MemLog" under the root directory, created when missing; "" when impossible.
static std::string s_fn_oMemLogFolder()
{
    std::string oFolder = Mem_fn_oGetRootDirectory() + "/MemLog";
    if (!Plat_fn_bIsDirectory(oFolder.c_str()) && !Plat_fn_bMakeDirectory(oFolder.c_str()))
        return "";
    return oFolder;
}

void MemoryManager::m_fn_vWriteSumUp()
{
    for (Mem_SNode *poNode = m_p_oFirstBlock; poNode; poNode = poNode->m_poNext)
    {
        Mem_CBlock *poBlock = poNode->m_poBlock;
        const i64x llBlockUsed = poBlock->m_fn_llGetUsed();
        // The log prints this value with %d, so anything above 2147483647 is shown as 2147483647.
        const i32x iBlockUsed = (i32x)(llBlockUsed > 0x7FFFFFFF ? 0x7FFFFFFF : llBlockUsed);
        const i32x iBlockAllocations = poBlock->m_fn_iGetAllocationCount();
        bool bHasLog = poBlock->m_fn_eGetBlockMode() != MEM_eBlockMode_NoBlock;
        // A registered pass-through block is reported and gets no log of its own, but the second
        // loop still gives it a summary line.
        ZV_ASSERT(bHasLog, "Cannot save memory log file for a block that uses MEM_eBlockMode_NoBlock.");
        if (!bHasLog)
            continue;
        std::string oFolder = s_fn_oMemLogFolder();
        if (oFolder.empty())
            continue;
        // A block name may come from a caller's file name: it names one file inside the folder.
        std::string oName = poBlock->m_fn_szGetName();
        // A block named "first/pool" in the manager "Tool" is thus logged to Tool_first_pool.log.
        for (char &rcChar : oName)
            if (rcChar == '/' || rcChar == '\\')
                rcChar = '_';
        std::string oFile = oFolder + "/" + m_a255_cExeName + "_" + oName + ".log";
        FILE *pfFile = Plat_fn_pfOpen(oFile.c_str(), "w+");
        if (!pfFile)
            continue;
        // A pool's free area is what it has not carved; a with-free block's what its live
        // allocations leave of its size.
        i64x llFree = poBlock->m_fn_iGetSize() -
                      (poBlock->m_fn_eGetBlockMode() == MEM_eBlockMode_WithFree
                           ? llBlockUsed
                           : (ui8x *)poBlock->m_fn_p_vGetFirstFreeBlock() - (ui8x *)poBlock->m_fn_p_vGetDataBlockAddress());
        // For a 4096-byte pool with 100 bytes carved the free figure is 4096 - 100 = 3996. For a
        // with-free block of 16777216 bytes holding 5000 it is 16772216.
        fprintf(pfFile, ";Memory used in bytes\n%d\n;Number of allocations\n%d\n;Size of the block in bytes\n%d\n"
                        ";Memory free in bytes\n%d\n",
                iBlockUsed, iBlockAllocations, poBlock->m_fn_iGetSize(), (i32x)llFree);
        fclose(pfFile);
    }

    // The folder is asked for again because the loop above may not have created it, for instance
    // when the list is empty.
    std::string oFolder = s_fn_oMemLogFolder();
    if (oFolder.empty())
        return;
    std::string oFile = oFolder + "/MemorySumUp_" + m_a255_cExeName + ".log";
    FILE *pfFile = Plat_fn_pfOpen(oFile.c_str(), "w+");
    if (!pfFile)
        return;
    fputs("Block\t\t\t Size Ko\t\tAllocated Ko\t\t Nb malloc\n", pfFile);
    i64x llTotalUsed = 0, llTotalAllocations = 0;
    for (Mem_SNode *poNode = m_p_oFirstBlock; poNode; poNode = poNode->m_poNext)
    {
        const i64x llBlockUsed = poNode->m_poBlock->m_fn_llGetUsed();
        const i32x iBlockAllocations = poNode->m_poBlock->m_fn_iGetAllocationCount();
        fprintf(pfFile, "%s\t\t\t%d\t\t%d\t\t%d\n", poNode->m_poBlock->m_fn_szGetName(),
                poNode->m_poBlock->m_fn_iGetSize() / 1024, (i32x)(llBlockUsed / 1024), iBlockAllocations);
        // Totals are summed in bytes and divided once at the end, so they can exceed the sum of
        // the lines. Two blocks using 600 bytes each show 0 and 0, but a total of 1200 / 1024 = 1.
        llTotalUsed += llBlockUsed;
        llTotalAllocations += iBlockAllocations;
    }
    fprintf(pfFile, "Total Allocated Ko:%d\t\t Total nb malloc:%d\n", (i32x)(llTotalUsed / 1024), (i32x)llTotalAllocations);
    fclose(pfFile);
}
