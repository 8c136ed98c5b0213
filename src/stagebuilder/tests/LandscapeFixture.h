// A landscape over a square box with its scene node, for the landscape's tests.
#pragma once
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <gtest/gtest.h>
#include <memory>

namespace LandscapeFixture
{

// Gives each landscape test an initialised engine, default stage builder switches and an empty
// scene node. The switches are global, so they are reset both before and after a test, and a test
// that changes them should do so before calling fn_poMake. That method hands the scene to the
// landscape before generating the terrain, after which fn_vFlat can level it.
class LandscapeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        fn_vAssertResetSites();
        fn_vReadStageBuilderConfigText("", 0);
        m_spScene = new NiNode;
        m_spScene->SetName("stage");
    }
    void TearDown() override { fn_vReadStageBuilderConfigText("", 0); }

    // A main landscape over [0, _fSize] x [0, _fSize]: 256 tiles a side.
    std::unique_ptr<Landscape> fn_poMake(f32x _fSize = 5120.0f, ui16x _usResolution = 0, i32x _bScaled = 0,
                                         StageData *_poStage = nullptr)
    {
        auto poLandscape = std::make_unique<Landscape>(_poStage, _bScaled);
        poLandscape->fnSetSunLight(m_spScene);
        // The tile count stays the same whatever the size, so the default 5120 gives tiles of 20
        // units and 2560 gives 10.
        poLandscape->Regen_terrain(0.0f, 0.0f, 0.0f, _fSize, _fSize, 1000.0f, 25.0f, 150, _usResolution);
        return poLandscape;
    }
    static void fn_vFlat(Landscape &_roLandscape, f32x _fHeight)
    {
        for (i32x x = 0; x < _roLandscape.m_iNumVertsX; ++x)
            for (i32x y = 0; y < _roLandscape.m_iNumVertsY; ++y)
                _roLandscape.fnSetHeight(x, y, _fHeight);
    }
    static ui32x Reports() { return fn_uiAssertGetReportCount(); }

    NiNodePtr m_spScene;
};

}
