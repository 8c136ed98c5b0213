// Fuzz target: the input as a classification definition document; every rule that is kept must
// answer the lookups, and the built-in ladder rule must survive whatever the document says.
#include "basic/Assert.h"
#include "gamemanager/BonusSprint.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    CBonusSprint oBonus;
    oBonus.m_fn_bLoadFromText(reinterpret_cast<const char *>(_pData), _uiSize);
    if (oBonus.oMapRaceBonus[17].empty() || oBonus.oMapRaceBonus[17][0].m_aiBonus.size() != 5)
        abort();
    for (const auto &roEntry : oBonus.oMapRaceBonus)
        for (const stSprintBonus &roRule : roEntry.second)
        {
            const i32x iSize = i32x(roRule.m_aiBonus.size());
            oBonus.m_fn_iGetSprintBonusValue(roEntry.first, roRule.m_iSource_in, roRule.m_iType_out, iSize);
            oBonus.m_fn_iGetSprintBonusValue(roEntry.first, roRule.m_iSource_in, roRule.m_iType_out, -1);
        }
    return 0;
}
