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

class CSampleWorld
{
public:
    CSampleWorld()
    {
        NiInit();
        namespace fs = std::filesystem;
        fs::copy(fs::path(ZV_CONTENT_DIR) / "Blocs", fs::path(m_oFolder.m_fn_oPath("Blocs")), fs::copy_options::recursive);
        fs::copy(fs::path(ZV_CONTENT_DIR) / "ZV_Stages", fs::path(m_oFolder.m_fn_oPath("ZV_Stages")),
                 fs::copy_options::recursive);
        fnSetSwitches("");
        fn_SetBasePath((m_oFolder.m_fn_roGet() + "/").c_str());
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(),
                                                       m_oFolder.m_fn_roGet().c_str(), 256u << 20);
        EXPECT_TRUE(m_poCache->Initialize());
        BlocManager::m_poHDCache = m_poCache.get();
        BlocManager::s_fn_vInit();
    }
    ~CSampleWorld()
    {
        BlocManager::s_fn_vShutdown();
        BlocManager::m_poHDCache = nullptr;
        fn_vReadStageBuilderConfigText("<c/>", 4);
        fn_SetBasePath("");
        // Lookups of removed waypoints leave empty entries behind.
        CWaypoint::m_oIDManager.fnGetMap().clear();
    }
    // The "generate" and "debug" attributes of the switches file (all 0 unless given).
    void fnSetSwitches(const std::string &_roGenerate, const std::string &_roDebug = "")
    {
        fn_vWrite(m_oFolder.m_fn_oPath("Blocs/config/StageBuilder.xml"),
                  "<StageBuilder><generate " + _roGenerate + "/><debug " + _roDebug + "/></StageBuilder>");
    }
    std::string fnStagePath(const std::string &_roName) const { return m_oFolder.m_fn_oPath("ZV_Stages/" + _roName); }
    StageDataPtr fnLoad(const std::string &_roName) const
    {
        StageDataPtr spStage = new StageData();
        EXPECT_EQ(LoadStageXml(spStage, fnStagePath(_roName).c_str()), 0) << _roName;
        return spStage;
    }

    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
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
