// The sample world's banks and stages copied into a temporary folder, the stage builder's base
// path on it with the caller's switches, and the bloc library's banks loaded from there: what
// the stage build tests, the race tests and the benchmarks build sample stages on. No test
// framework here, so benchmarks share it too.
#pragma once
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class SampleStageWorld
{
public:
    // _roContent is the source tree's content folder; _bCache adds a hard-drive cache in the
    // same temporary folder. The switches start all 0 ("generate" and "debug" empty).
    explicit SampleStageWorld(const std::string &_roContent, bool _bCache = false)
    {
        NiInit();
        namespace fs = std::filesystem;
        fs::copy(fs::path(_roContent) / "Blocs", fs::path(m_oFolder.m_fn_oPath("Blocs")), fs::copy_options::recursive);
        fs::copy(fs::path(_roContent) / "ZV_Stages", fs::path(m_oFolder.m_fn_oPath("ZV_Stages")),
                 fs::copy_options::recursive);
        fnSetSwitches("");
        fn_SetBasePath((m_oFolder.m_fn_roGet() + "/").c_str());
        if (_bCache)
        {
            m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(),
                                                           m_oFolder.m_fn_roGet().c_str(), 256u << 20);
            m_bCacheReady = m_poCache->Initialize();
            BlocManager::m_poHDCache = m_poCache.get();
        }
        BlocManager::s_fn_vInit();
    }
    ~SampleStageWorld()
    {
        BlocManager::s_fn_vShutdown();
        BlocManager::m_poHDCache = nullptr;
        fn_vReadStageBuilderConfigText("<c/>", 4);
        fn_SetBasePath("");
        // Lookups of removed waypoints leave empty entries behind.
        CWaypoint::m_oIDManager.fnGetMap().clear();
    }
    SampleStageWorld(const SampleStageWorld &) = delete;
    SampleStageWorld &operator=(const SampleStageWorld &) = delete;

    // Writes the switches file: the "generate" and "debug" attributes (all 0 unless given).
    // False when it cannot be written.
    bool fnSetSwitches(const std::string &_roGenerate, const std::string &_roDebug = "") const
    {
        const std::string oPath = m_oFolder.m_fn_oPath("Blocs/config/StageBuilder.xml");
        const std::string oText = "<StageBuilder><generate " + _roGenerate + "/><debug " + _roDebug + "/></StageBuilder>";
        Plat_fn_bMakeDirectories(oPath.c_str());
        std::filesystem::remove(oPath);
        FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "wb");
        if (!pFile)
            return false;
        const bool bWritten = fwrite(oText.data(), 1, oText.size(), pFile) == oText.size();
        fclose(pFile);
        return bWritten;
    }
    std::string fnStagePath(const std::string &_roName) const { return m_oFolder.m_fn_oPath("ZV_Stages/" + _roName); }
    // A stage read afresh from its copied file; null when it cannot be read.
    StageDataPtr fnLoad(const std::string &_roName) const
    {
        StageDataPtr spStage = new StageData();
        return LoadStageXml(spStage, fnStagePath(_roName).c_str()) == 0 ? spStage : nullptr;
    }
    // A stage read afresh and built under a hidden scene root of its own, which the caller
    // keeps as long as it needs the scene (the stage keeps its route without it); null when it
    // cannot be read.
    StageDataPtr fnLoadAndBuild(const std::string &_roName, NiNodePtr *_pspRoot = nullptr) const
    {
        StageDataPtr spStage = fnLoad(_roName);
        if (!spStage)
            return nullptr;
        NiNodePtr spRoot = new NiNode;
        spRoot->SetName("scene");
        spRoot->SetAppCulled(true);
        spStage->BuildStage(spRoot, nullptr);
        if (_pspRoot)
            *_pspRoot = spRoot;
        return spStage;
    }

    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
    bool m_bCacheReady = false;
};
