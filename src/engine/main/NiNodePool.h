// The process-wide pool of three-word nodes shared by every pooled list and map. Nodes come
// from blocks of 2048 kept until the scene library shuts down; the pool is locked because
// lists on the loader thread take nodes too.
#pragma once
#include "platform/Types.h"
#include <cstddef>

struct NiPoolNode
{
    void *m_apvWord[3];
};

class NiNodePool
{
public:
    static constexpr ui32x BLOCK_NODES = 2048;

    // A node with its three words cleared.
    static NiPoolNode *TakeNode();
    static void ReturnNode(NiPoolNode *_pkNode);
    // Frees every block. No list or map may still hold a node.
    static void FreeAllBlocks();

    static ui32x GetBlockCount();
    static ui32x GetFreeCount();
};
