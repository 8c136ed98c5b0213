// Blocks of pooled nodes chained into one free list under a recursive lock.
#include "engine/main/NiNodePool.h"
#include "engine/main/NiCriticalSection.h"
#include <cstring>

namespace
{
// Made on first use, so that pooled containers work before the engine starts.
struct NiNodePoolState
{
    NiCriticalSection m_kLock;
    NiPoolNode *m_pkFree = nullptr;
    NiPoolNode *m_pkBlocks = nullptr; // word 0 of each block's first node links the blocks
    ui32x m_uiBlocks = 0;
    ui32x m_uiFree = 0;
};

NiNodePoolState &fn_rkPool()
{
    static NiNodePoolState s_kPool;
    return s_kPool;
}
} // namespace

NiPoolNode *NiNodePool::TakeNode()
{
    NiNodePoolState &rkPool = fn_rkPool();
    NiCriticalSectionLock kLock(rkPool.m_kLock);
    if (!rkPool.m_pkFree)
    {
        // Node 0 of a block links it to the other blocks; nodes 1.. are handed out.
        NiPoolNode *pkBlock = new NiPoolNode[BLOCK_NODES + 1];
        pkBlock[0].m_apvWord[0] = rkPool.m_pkBlocks;
        rkPool.m_pkBlocks = pkBlock;
        rkPool.m_uiBlocks++;
        for (ui32x ui = 1; ui <= BLOCK_NODES; ui++)
            pkBlock[ui].m_apvWord[0] = ui < BLOCK_NODES ? &pkBlock[ui + 1] : nullptr;
        rkPool.m_pkFree = &pkBlock[1];
        rkPool.m_uiFree += BLOCK_NODES;
    }
    NiPoolNode *pkNode = rkPool.m_pkFree;
    rkPool.m_pkFree = static_cast<NiPoolNode *>(pkNode->m_apvWord[0]);
    rkPool.m_uiFree--;
    std::memset(pkNode, 0, sizeof(*pkNode));
    return pkNode;
}

void NiNodePool::ReturnNode(NiPoolNode *_pkNode)
{
    if (!_pkNode)
        return;
    NiNodePoolState &rkPool = fn_rkPool();
    NiCriticalSectionLock kLock(rkPool.m_kLock);
    _pkNode->m_apvWord[0] = rkPool.m_pkFree;
    rkPool.m_pkFree = _pkNode;
    rkPool.m_uiFree++;
}

void NiNodePool::FreeAllBlocks()
{
    NiNodePoolState &rkPool = fn_rkPool();
    NiCriticalSectionLock kLock(rkPool.m_kLock);
    while (rkPool.m_pkBlocks)
    {
        NiPoolNode *pkBlock = rkPool.m_pkBlocks;
        rkPool.m_pkBlocks = static_cast<NiPoolNode *>(pkBlock[0].m_apvWord[0]);
        delete[] pkBlock;
    }
    rkPool.m_pkFree = nullptr;
    rkPool.m_uiBlocks = 0;
    rkPool.m_uiFree = 0;
}

ui32x NiNodePool::GetBlockCount()
{
    NiNodePoolState &rkPool = fn_rkPool();
    NiCriticalSectionLock kLock(rkPool.m_kLock);
    return rkPool.m_uiBlocks;
}

ui32x NiNodePool::GetFreeCount()
{
    NiNodePoolState &rkPool = fn_rkPool();
    NiCriticalSectionLock kLock(rkPool.m_kLock);
    return rkPool.m_uiFree;
}
