// Stage build tests on the sample world: a base path holding a copy of the sample banks and
// stages with the test's own switches, a hard-drive cache in the same temporary folder, the
// bloc library's banks loaded from there, and stages loaded afresh for every build.
#pragma once
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Path.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/tests/SampleStageWorld.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace StageBuildFixture
{
inline void fn_vWrite(const std::string &_roPath, const std::string &_roText)
{
    Plat_fn_bMakeDirectories(_roPath.c_str());
    std::filesystem::remove(_roPath);
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr) << _roPath;
    fwrite(_roText.data(), 1, _roText.size(), pFile);
    fclose(pFile);
}

inline std::string fn_oRead(const std::string &_roPath)
{
    return Test_CTempFolder::s_fn_oReadFile(_roPath);
}

// The whole tree under the node, written by the scene writer.
inline std::string fn_oSaveBytes(NiAVObject *_pkObject)
{
    NiStream kStream;
    kStream.InsertObject(_pkObject);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
    std::string oBytes(pcBuffer ? pcBuffer : "", uiSize);
    delete[] pcBuffer;
    return oBytes;
}

// The sample world with a hard-drive cache; a stage that cannot be read fails the test.
class CSampleWorld : public SampleStageWorld
{
public:
    CSampleWorld() : SampleStageWorld(ZV_CONTENT_DIR, true) { EXPECT_TRUE(m_bCacheReady); }
    void fnSetSwitches(const std::string &_roGenerate, const std::string &_roDebug = "")
    {
        EXPECT_TRUE(SampleStageWorld::fnSetSwitches(_roGenerate, _roDebug));
    }
    StageDataPtr fnLoad(const std::string &_roName) const
    {
        StageDataPtr spStage = SampleStageWorld::fnLoad(_roName);
        EXPECT_TRUE(spStage != nullptr) << _roName;
        return spStage ? spStage : StageDataPtr(new StageData());
    }
};

// One build of a freshly loaded stage under its own hidden scene root.
struct CBuild
{
    CBuild(const CSampleWorld &_roWorld, const std::string &_roStage, StageDataPtr _spStage = nullptr,
           NiCamera *_pkCamera = nullptr)
    {
        m_spStage = _spStage ? _spStage : _roWorld.fnLoad(_roStage);
        m_spRoot = new NiNode;
        m_spRoot->SetName("scene");
        m_spRoot->SetAppCulled(true);
        m_spStage->BuildStage(m_spRoot, _pkCamera);
    }
    NiNode *Stage() const { return NiDynamicCast<NiNode>(m_spRoot->FindByName("stage")); }
    StageDataPtr m_spStage;
    NiNodePtr m_spRoot;
};
} // namespace StageBuildFixture
