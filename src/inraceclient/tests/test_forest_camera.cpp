// The race frame hands its camera to the stage's forests through the forest camera hook.
#include "inraceclient/IRC2_Race_Abstract.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiInit.h"
#include "stagebuilder/ForestController.h"
#include <gtest/gtest.h>

TEST(ForestCamera, TheHookGivesTheForestsControllerTheCamera)
{
    NiInit();
    ASSERT_EQ(IRC2_CAbstractRace::s_pfnSetForestCamera, &ForestController::s_fn_vSetCameraOfForests);
    NiNodePtr spForests = new NiNode;
    ForestControllerPtr spController = new ForestController(nullptr);
    spController->SetTarget(spForests);
    ForestController::s_fn_vSetForestsNode(spForests);
    NiCameraPtr spCamera = new NiCamera;
    IRC2_CAbstractRace::s_pfnSetForestCamera(spCamera);
    EXPECT_EQ(spController->fnGetCamera(), spCamera.GetRaw());
    // Without a stage's forests the hook does nothing.
    ForestController::s_fn_vSetForestsNode(nullptr);
    IRC2_CAbstractRace::s_pfnSetForestCamera(nullptr);
    EXPECT_EQ(spController->fnGetCamera(), spCamera.GetRaw());
}
