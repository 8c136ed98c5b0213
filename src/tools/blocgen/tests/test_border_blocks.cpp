// The sample border blocks files: each loads without a report in either weather, with and
// without the world's kit, and binds its templates to the generated banks' nodes.
#include "tools/blocgen/BG_BorderBlocks.h"
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageConstant.h"
#include "tools/blocgen/BG_Blocs.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
TEST(BorderBlocks, SixFilesLoadWithoutAReportAndFindTheirModels)
{
    NiInit();
    // The random state of both classes exists before the first load and is released after the
    // last, so all loads in this test share it.
    RoadBorderObject::s_fn_vCreateRandom();
    RoadBorderObjContainer::s_fn_vCreateRandom();
    std::vector<BG_SFile> vecFiles;
    BG_fn_vAddBorderBlocksFiles(vecFiles);
    ASSERT_EQ(vecFiles.size(), 6u);
    NiNodePtr spBorders = BG_fn_spBordersBank(BG_DEFAULT_SEED);
    NiNodePtr spAudience = BG_fn_spAudienceBank(BG_DEFAULT_SEED);
    std::set<i32x> setPlacements;
    ui32x uiConstraints = 0;
    for (i32x k = 0; k < 6; k++)
    {
        EXPECT_EQ(vecFiles[k].m_oPath, std::string("Blocs/Borders/") + CStageConstant::m_a6_szBorderTemplateFile[k]);
        // The two low bits of the case number are the switches: bit 0 is the weather, bit 1 the
        // world's kit. Case 0 is bad weather without a kit, case 3 good weather with one.
        for (i32x iCase = 0; iCase < 4; iCase++)
        {
            // Data and container are fresh for each case, so the counts below come from one load
            // alone.
            RoadBorderData oData;
            oData.m_iGoodWeather = iCase & 1;
            RoadBorderObjContainer oContainer;
            // Taken before the load and compared after both bindings, so a report from any of the
            // three calls fails the case.
            const ui32x uiBefore = fn_uiAssertGetReportCount();
            ASSERT_TRUE(oContainer.fnLoadFromMemory(vecFiles[k].m_oBytes.data(), vecFiles[k].m_oBytes.size(),
                                                    (iCase & 2) ? BG_g_szKit : nullptr, &oData, false));
            ASSERT_TRUE(oContainer.fnBindSkins(spBorders, &oData, false));
            ASSERT_TRUE(oContainer.fnBindSkins(spAudience, &oData, true));
            EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore) << vecFiles[k].m_oPath;
            for (const auto &roEntry : oContainer.m_oTemplateMap)
            {
                EXPECT_GT(oContainer.fnCountSkins(roEntry.first), 0u) << roEntry.first;
                setPlacements.insert(roEntry.second->m_iPlacement);
                // Placements and constraint bits gather over all files and cases; a single file
                // need not show them all.
                uiConstraints |= roEntry.second->m_uiConstraints;
                if (roEntry.first == "barrier_logo")
                {
                    auto oSkin = oContainer.m_oSkinMap.find("barrier_logo");
                    EXPECT_NE(oSkin->second->m_spBeginPiece, nullptr);
                    EXPECT_NE(oSkin->second->m_spEndPiece, nullptr);
                }
            }
            // Four spectator species, in good weather and in bad.
            EXPECT_EQ(oData.m_AudienceGfxObjects.size(), 4u) << vecFiles[k].m_oPath;
        }
    }
    EXPECT_EQ(setPlacements.size(), 11u);
    // With 0x600 cleared on both sides, 0x39FF remains: each of those bits must occur in some
    // loaded template, and no bit above 0x3FFF may.
    EXPECT_EQ(uiConstraints & ~0x600u, 0x3FFFu & ~0x600u) << "weather objects are dropped on load";
    RoadBorderObject::s_fn_vDestroyRandom();
    RoadBorderObjContainer::s_fn_vDestroyRandom();
}
} // namespace
