// The whole landscape build over a synthetic stage, in the stage build driver's order: its
// progress reports, and two builds (the second through the cache) that give the same scene.
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiStream.h"
#include "gameframework/GFHardDriveCache.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include "stagebuilder/tests/SyntheticLandscape.h"
#include <string>
#include <vector>

using namespace LandscapeFixture;

namespace
{

// Runs the whole landscape build twice against one hard drive cache and compares the two saved
// scenes byte for byte. The recorder is bound to the TaskProgress signal and turns each progress
// call into one string of step number and name, so order and numbering are checked in a single
// comparison. The build finds the cache through the static BlocManager::m_poHDCache, which is
// therefore set before the first build and cleared before the local cache goes out of scope.
struct BuildProgress
{
    i32x m_fn_iProgress(i32x _iStep, i32x, f32x, f32x, const char *_szName)
    {
        m_vecCalls.push_back(std::to_string(_iStep) + " " + _szName);
        return 0;
    }
    std::vector<std::string> m_vecCalls;
    RegSlot(TaskProgress) m_oSlot;
};

std::string s_fn_oSave(NiNode *_pkScene)
{
    NiStream kStream;
    kStream.InsertObject(_pkScene);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
    // The length is passed because the saved stream is binary: a zero byte in it would end a plain
    // C string early.
    std::string oBytes(pcBuffer ? pcBuffer : "", uiSize);
    delete[] pcBuffer;
    return oBytes;
}

TEST_F(LandscapeTest, WholeBuildReportsInOrderAndRepeatsExactly)
{
    // Declared before the cache, so the folder outlives it when the locals are destroyed in
    // reverse order.
    Test_CTempFolder oFolder;
    GFHardDriveCache oCache(oFolder.m_fn_oPath("Cache").c_str(), oFolder.m_fn_roGet().c_str(), 64u << 20);
    ASSERT_TRUE(oCache.Initialize());
    BlocManager::m_poHDCache = &oCache;
    BuildProgress oRecorder;
    oRecorder.m_oSlot.Bind5(&oRecorder, &BuildProgress::m_fn_iProgress, "TaskProgress");
    RegSignal_TaskProgress()->Connect(&oRecorder.m_oSlot, true);

    SyntheticLandscape::Scene oFirst;
    auto poFirst = SyntheticLandscape::fn_poBuild(oFirst.m_spStage, 0);
    // Must be compared before the second build, as the recorder stays connected. The numbering
    // jumps from 8 to 10.
    EXPECT_EQ(oRecorder.m_vecCalls,
              (std::vector<std::string>{"0 Landscape::Init", "1 Landscape::Regen_terrain", "2 Landscape::AlignTerrain",
                                        "3 Landscape::Deformation", "4 Landscape::Mountains_sea", "5 Landscape::Sea_creation",
                                        "6 Landscape::Sea_geom", "7 Landscape::Boolean_junction", "8 Landscape::Normals",
                                        "10 Landscape::Texture", "11 Landscape::Clouds", "12 Landscape::Geometry"}));
    ASSERT_TRUE(poFirst->m_spJunctionNode);
    EXPECT_NE(oFirst.m_spStage->FindByName("Terrain"), nullptr);
    EXPECT_NE(oFirst.m_spStage->FindByName("Sea"), nullptr);
    EXPECT_NE(oFirst.m_spStage->FindByName("TopView"), nullptr);
    EXPECT_EQ(poFirst->fnGetCacheFlags(), 0u);
    EXPECT_EQ(oCache.GetEntries().size(), 1u); // the junction: textures are cached with a device only

    SyntheticLandscape::Scene oSecond;
    auto poSecond = SyntheticLandscape::fn_poBuild(oSecond.m_spStage, 0);
    const std::string oBytes = s_fn_oSave(oFirst.m_spStage);
    // The lower bound keeps the comparison below from passing on two nearly empty saves.
    EXPECT_GT(oBytes.size(), 100000u);
    EXPECT_TRUE(oBytes == s_fn_oSave(oSecond.m_spStage));
    BlocManager::m_poHDCache = nullptr;
}

}
