// A base folder holding a forest description and small tree files, the stage builder's
// switches, and the camera helpers of the forest tests.
#pragma once
#include "basic/Assert.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiInit.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/ForestDesc.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace ForestFixture
{
namespace fs = std::filesystem;

// Ten units high, six wide: few shapes, so that 75 instances per kind stay cheap.
inline const char *s_fn_szTree()
{
    return "height 10\ntrunk_radius 0.3\ncrown_radius 3\nbranch_levels 1\nbranch_count 2\nbranch_segments 4\n"
           "branch_lods 2\nleaf_count 8\nleaf_lods 2\nbillboard_rect 0 0 0.5 1\nbillboard_rect 0.5 0 1 1\n";
}

// One kit "Plain" (the default) of oak then birch over every altitude, oak drawn first.
inline std::string s_fn_oDesc(const char *_szDensity = "50")
{
    return std::string("<Forests DefaultKit=\"Plain\"><Trees><Tree Name=\"oak\" Radius=\"4\"/><Tree Name=\"birch\" "
                       "Radius=\"2\"/></Trees><Kits><Kit Name=\"Plain\" Density=\"") +
           _szDensity +
           "\"><KitClimat AltitudeMin=\"0\" AltitudeMax=\"100000\"><Tree Name=\"oak\" Proportion=\"100\"/>"
           "<Tree Name=\"birch\" Proportion=\"0\"/></KitClimat></Kit></Kits></Forests>";
}

class ForestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        fn_vAssertResetSites();
        m_oBase = fs::temp_directory_path() / ("forests_" + std::to_string(::getpid()));
        fs::create_directories(m_oBase);
        fn_SetBasePath((m_oBase.string() + "/").c_str());
        fn_vWriteTree("oak");
        fn_vWriteTree("birch");
        fn_vWriteDesc(s_fn_oDesc());
        fn_vSwitch(2);
        ForestController::s_fn_vSetBuildCamera(nullptr);
    }
    void TearDown() override
    {
        fn_vReadStageBuilderConfigText("", 0);
        fn_SetBasePath("");
        ForestController::s_fn_vSetBuildCamera(nullptr);
        ForestController::s_fn_vSetForestsNode(nullptr);
        std::error_code oError;
        fs::remove_all(m_oBase, oError);
    }

    static void fn_vSwitch(i32x _iForests)
    {
        const std::string oConfig = "<c><generate forests='" + std::to_string(_iForests) + "'/></c>";
        fn_vReadStageBuilderConfigText(oConfig.c_str(), oConfig.size());
    }
    void fn_vWriteTree(const std::string &_roName, const char *_szText = s_fn_szTree())
    {
        fs::create_directories(m_oBase / "Blocs" / "Trees" / _roName);
        std::ofstream(m_oBase / "Blocs" / "Trees" / _roName / (_roName + ".spt"), std::ios::binary) << _szText;
    }
    void fn_vWriteDesc(const std::string &_roText)
    {
        fs::create_directories(m_oBase / "Blocs" / "Trees");
        std::ofstream(m_oBase / "Blocs" / "Trees" / "ForestDesc.xml", std::ios::binary) << _roText;
    }

    fs::path m_oBase;
};

// A camera at _rkEye looking along _rkDirection (horizontal), seeing 90 degrees across and
// 1 to 5000 units deep.
inline NiCameraPtr s_fn_spCamera(const NiPoint3 &_rkEye, const NiPoint3 &_rkDirection)
{
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 5000.0f, false));
    NiPoint3 kDirection = _rkDirection;
    kDirection.Unitize();
    const NiPoint3 kUp(0.0f, 0.0f, 1.0f);
    spCamera->SetRotate(NiMatrix3(kDirection, kUp, kDirection.Cross(kUp)));
    spCamera->SetTranslate(_rkEye);
    spCamera->Update(0.0f, true);
    return spCamera;
}

// A sun lighting from above and aside.
inline NiPointer<NiDirectionalLight> s_fn_spSun()
{
    NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
    spSun->SetName("Sun");
    spSun->SetAmbientColor(NiColor(0.3f, 0.3f, 0.3f));
    spSun->SetDiffuseColor(NiColor(0.7f, 0.7f, 0.6f));
    spSun->SetRotate(NiMatrix3(NiPoint3(0.6f, 0.0f, -0.8f), NiPoint3(0.8f, 0.0f, 0.6f), NiPoint3(0.0f, -1.0f, 0.0f)));
    spSun->Update(0.0f, true);
    return spSun;
}

} // namespace ForestFixture
