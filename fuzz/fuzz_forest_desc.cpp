// Fuzz target: bytes read as the forest description, then every kit, the kit of a few stage
// names and every tree index asked for.
#include "basic/Assert.h"
#include "stagebuilder/ForestDesc.h"
#include <cstddef>
#include <cstdint>

// Turns asserts off, parses the bytes once and then questions that one object from two sides: with
// stage names it may not know, falling back to the default kit when a stage has none, and with the
// keys and tree names it holds. Lookup results are dropped; the climates' tree indices are the
// values checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    ForestDesc oDesc((const char *)_pData, _uiSize);
    static const char *const s_a_szStages[] = {"", "Lyon", "Paris", "Grenoble"};
    for (const char *szStage : s_a_szStages)
    {
        std::string szKit = oDesc.fnGetKitNameOfStage(szStage);
        if (szKit.empty())
            szKit = oDesc.fnGetDefaultKitName();
        (void)oDesc.fnGetKit(szKit);
    }
    for (const auto &roKit : oDesc.m_oKits)
    {
        const ForestKit *poKit = oDesc.fnGetKit(roKit.first);
        for (const std::string &szTree : poKit->m_aszTreeNames)
            (void)poKit->fnGetTreeIndex(szTree);
        // Each index is a position in this kit's own tree name list: with three names 0 to 2 pass,
        // while 3 or -1 traps.
        for (const ForestClimate &roClimate : poKit->m_aoClimates)
            for (i32x iIndex : roClimate.m_aiTreeIndices)
                if (iIndex < 0 || (size_t)iIndex >= poKit->m_aszTreeNames.size())
                    __builtin_trap();
        for (const auto &roTree : oDesc.m_TreesDesc)
            (void)poKit->fnGetTreeIndex(roTree.first);
    }
    return 0;
}
