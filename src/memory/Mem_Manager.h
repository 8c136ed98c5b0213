// The process-wide list of registered memory blocks and the memory summary file
// "MemLog/MemorySumUp_<executable>.log" under the program's root directory.
#pragma once
#include "memory/Mem_Block.h"
#include <string>

class MemoryManager
{
public:
    explicit MemoryManager(const char *_szExeName);
    // The exit check: every registered block must have been removed.
    ~MemoryManager();
    MemoryManager(const MemoryManager &) = delete;
    MemoryManager &operator=(const MemoryManager &) = delete;

    void m_fn_vAddBlock(Mem_CBlock *_poBlock);
    void m_fn_vRemoveBlock(Mem_CBlock *_poBlock);
    bool m_fn_bIsRegistered(const Mem_CBlock *_poBlock) const;
    i32x m_fn_iGetBlockCount() const;
    const char *m_fn_szGetExeName() const { return m_a255_cExeName; }
    // Writes the block logs and the summary; a file that cannot be opened is skipped.
    void m_fn_vWriteSumUp();

private:
    struct Mem_SNode
    {
        Mem_SNode *m_poNext;
        Mem_CBlock *m_poBlock;
    };
    Mem_SNode *m_p_oFirstBlock;
    i32x m_bIsInitialized;
    char m_a255_cExeName[255];
};

// The one manager of the program, named "Zelvane". It is made on first use, so that blocks
// created during static initialisation (global blocks) can register, and outlives them.
MemoryManager &Mem_fn_roGetMemoryManager();
extern MemoryManager &g_oMemoryManager;

// The program's root directory, the one of the platform layer (Plat_fn_szGetRootDirectory):
// the file layer's fn_szGetRootDirectory reads the same.
std::string Mem_fn_oGetRootDirectory();
void Mem_fn_vSetRootDirectory(const char *_szPath);
