// The stage's single pieces: the sky with its controller, the sky light's constants, the
// podium after the finish, the isolated buildings on the ground and the debug cones.
#include "basic/tests/TempFolder.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiStream.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/IsolatedBuilding.h"
#include "stagebuilder/SkyBoxController.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cmath>
#include <cstring>
#include <tinyxml2.h>

using namespace LandscapeFixture;

namespace
{

// A fresh stage is built for each test with the base path pointing at a temporary folder. Models
// written by fn_vSave under relative names such as Blocs/Sky/Sky1.nif are therefore what the stage
// finds when it loads by the same layout.
class StageSceneTest : public LandscapeTest
{
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        // The base path is global to the process, so the old one is kept before it is replaced and
        // put back in TearDown; otherwise later tests would look in this test's folder.
        m_oOldBase = fn_GetBasePath();
        fn_SetBasePath((m_oFolder.m_fn_roGet() + "/").c_str());
        m_spStage = new StageData;
    }
    void TearDown() override
    {
        // The stage goes first, while the base path and the state set up by the base class are
        // still in place for its destructor.
        m_spStage = nullptr;
        fn_SetBasePath(m_oOldBase.c_str());
        LandscapeTest::TearDown();
    }
    void fn_vConfig(const char *_szText) { fn_vReadStageBuilderConfigText(_szText, std::strlen(_szText)); }
    // The ASSERT here leaves only this helper: if a save fails the test is marked failed, but the
    // caller carries on and its own checks fail too.
    void fn_vSave(NiObject *_pkRoot, const std::string &_roPath)
    {
        std::string oPath = m_oFolder.m_fn_oPath(_roPath.c_str());
        // Saving needs the folder to exist, so the path is cut at its last slash: for
        // Blocs/Sky/Sky1.nif the folder made is Blocs/Sky under the temporary folder.
        Plat_fn_bMakeDirectories(oPath.substr(0, oPath.rfind('/')).c_str());
        NiStream kStream;
        kStream.InsertObject(_pkRoot);
        ASSERT_TRUE(kStream.Save(oPath.c_str()));
    }
    static NiTriShape *Triangle(const char *_szName)
    {
        // The vertex and index arrays are handed over to the shape, which frees them; they must
        // come from new[] and not be deleted here.
        NiTriShape *pkShape = new NiTriShape(3, new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)},
                                             nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2});
        pkShape->SetName(_szName);
        return pkShape;
    }
    // Samples along x every 2 units, 10 wide.
    void fn_vSpline(i32x _iCount)
    {
        // Sample i holds the left edge (2i, 5, 1) and the right edge (2i, -5, 1), so the middle of
        // the road runs along y = 0 at height 1. Clearing first lets a test ask for another count,
        // as the podium cases do with 27 and then 40.
        m_spStage->m_vecSpline.clear();
        for (i32x i = 0; i < _iCount; ++i)
            m_spStage->m_vecSpline.emplace_back(NiPoint3(2.0f * f32x(i), 5.0f, 1.0f), NiPoint3(2.0f * f32x(i), -5.0f, 1.0f));
    }

    Test_CTempFolder m_oFolder;
    NiStaticString m_oOldBase;
    StageDataPtr m_spStage;
};

TEST_F(StageSceneTest, SkyIsDrawnBehindEverythingAndFollowsTheCamera)
{
    NiNodePtr spFile = new NiNode;
    spFile->SetName("sky");
    NiTriShape *pkCiel = Triangle("ciel");
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    // Blending is on in the saved model, so finding it off after loading shows that fnCreateSky
    // switched it off rather than that it was never set.
    pkAlpha->SetAlphaBlending(true);
    pkCiel->AttachProperty(pkAlpha);
    spFile->AttachChild(pkCiel);
    fn_vSave(spFile, "Blocs/Sky/Sky1.nif");
    // The stage holds the bare file name; the Blocs/Sky folder is added by the loading code.
    m_spStage->m_szSky = "Sky1.nif";
    NiNodePtr spCamera = new NiNode;

    struct Case
    {
        const char *m_szConfig;
        bool m_bSky, m_bController;
    };
    // Three outcomes: generation off gives neither sky nor controller, saving as NIF gives the sky
    // without a controller, and the plain setting gives both.
    for (const Case &roCase : {Case{"<c><generate sky='0'/></c>", false, false},
                               Case{"<c><generate sky='1'/><debug save_as_nif='1'/></c>", true, false},
                               Case{"<c><generate sky='1'/></c>", true, true}})
    {
        SCOPED_TRACE(roCase.m_szConfig);
        fn_vConfig(roCase.m_szConfig);
        // Root and controller are reset for each case, so a child count of 1 or a controller can
        // only come from this call.
        m_spStage->m_spSkyRoot = new NiNode;
        m_spStage->m_spSkyBoxController = nullptr;
        m_spStage->fnCreateSky(m_spScene, spCamera);
        EXPECT_EQ(m_spStage->m_spSkyRoot->GetChildCount() == 1, roCase.m_bSky);
        EXPECT_EQ(m_spStage->m_spSkyBoxController != nullptr, roCase.m_bController);
        if (!roCase.m_bSky)
            continue;
        NiNode *pkSky = NiDynamicCast<NiNode>(m_spStage->m_spSkyRoot->GetAt(0));
        ASSERT_NE(pkSky, nullptr);
        // With depth test and depth write both off, the sky is drawn whatever is in the depth
        // buffer and leaves nothing there to hide what is drawn after it.
        auto *pkDepth = NiDynamicCast<NiZBufferProperty>(pkSky->GetProperty(NiProperty::ZBUFFER));
        ASSERT_NE(pkDepth, nullptr);
        EXPECT_FALSE(pkDepth->GetZBufferTest());
        EXPECT_FALSE(pkDepth->GetZBufferWrite());
        NiAVObject *pkLoadedCiel = pkSky->FindByName("ciel");
        ASSERT_NE(pkLoadedCiel, nullptr);
        auto *pkColour = NiDynamicCast<NiVertexColorProperty>(pkLoadedCiel->GetProperty(NiProperty::VERTEX_COLOR));
        ASSERT_NE(pkColour, nullptr);
        // The vertex colours feed the emissive term and lighting uses that term alone, so the
        // stage's lights do not change the sky's colours.
        EXPECT_EQ(pkColour->GetSourceMode(), NiVertexColorProperty::SOURCE_EMISSIVE);
        EXPECT_EQ(pkColour->GetLightingMode(), NiVertexColorProperty::LIGHTING_E);
        // The property itself must survive with its flags off; a missing property would stop the
        // test here.
        auto *pkLoadedAlpha = NiDynamicCast<NiAlphaProperty>(pkLoadedCiel->GetProperty(NiProperty::ALPHA));
        ASSERT_NE(pkLoadedAlpha, nullptr);
        EXPECT_FALSE(pkLoadedAlpha->GetAlphaBlending());
        EXPECT_FALSE(pkLoadedAlpha->GetAlphaTesting());
        if (roCase.m_bController)
        {
            EXPECT_EQ(m_spStage->m_spSkyBoxController->GetTarget(), pkSky);
            EXPECT_EQ(m_spStage->m_spSkyBoxController->fnGetFollowed(), spCamera.GetRaw());
        }
    }
}

TEST_F(StageSceneTest, SkyLightReachesTheCameraFogAndShaderConstants)
{
    const f32x a4_fZero[4] = {0, 0, 0, 0};
    // The constants are registered up front so that they can be set and read back without a
    // renderer loading shaders. The 16 is the size in bytes of the four floats in a4_fZero.
    for (const char *szName : {"WorldLight", "AmbientColor", "DiffuseColor", "SpecularColor", "vGlareParams", "BlurWidth"})
        ASSERT_TRUE(NiD3DShaderFactory::RegisterGlobalShaderConstant(szName, 7, 16, a4_fZero)) << szName;
    CSkyLight oSky;
    oSky.m_spSun = new NiDirectionalLight;
    oSky.m_spSun->SetAmbientColor(NiColor(0.1f, 0.2f, 0.3f));
    oSky.m_spSun->SetDiffuseColor(NiColor(0.4f, 0.5f, 0.6f));
    oSky.m_spSun->SetSpecularColor(NiColor(0.7f, 0.8f, 0.9f));
    // The three points are the columns of the matrix. A directional light shines along the first
    // one, here (0, 0, -1), which is straight down and is what WorldLight must hold further on.
    oSky.m_spSun->SetRotate(NiMatrix3(NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0)));
    // Update turns the local rotation into the world rotation; without it the world direction
    // would still be the default one.
    oSky.m_spSun->Update(0.0f);
    oSky.m_kFogColor = NiColor(0.25f, 0.5f, 0.75f);
    oSky.m_fFogDepth = 0.3f;
    oSky.m_fFogFar = 4321.0f;
    oSky.m_fGlowBrightLimit = 0.6f;
    oSky.m_fGlowGlareAmount = 1.5f;
    oSky.m_fGlowBlurWidth = 2.5f;
    NiPointer<NiCamera> spCamera = new NiCamera;

    // No chosen entry: nothing changes.
    m_spStage->fnSetWorldLightConstants(m_spScene, spCamera);
    EXPECT_EQ(m_spScene->GetProperty(NiProperty::FOG), nullptr);

    m_spStage->m_poSkyLight = &oSky;
    m_spStage->fnSetWorldLightConstants(m_spScene, spCamera);
    // oSky is a local and is gone before TearDown releases the stage, so the stage must not keep a
    // pointer to it.
    m_spStage->m_poSkyLight = nullptr;
    EXPECT_EQ(spCamera->GetViewVolume().m_fFar, 4321.0f);
    auto *pkFog = NiDynamicCast<NiFogProperty>(m_spScene->GetProperty(NiProperty::FOG));
    ASSERT_NE(pkFog, nullptr);
    EXPECT_EQ(pkFog->GetFogColor(), NiColor(0.25f, 0.5f, 0.75f));
    EXPECT_FLOAT_EQ(pkFog->GetDepth(), 0.3f);
    // The constant's data is untyped, hence the cast to floats. The pointer belongs to the
    // factory's entry, so it must be read before the constants are released below.
    auto fn_pfGlobal = [](const char *_szName) {
        return static_cast<const f32x *>(NiD3DShaderFactory::GetGlobalShaderConstant(_szName)->GetData());
    };
    const f32x *pfLight = fn_pfGlobal("WorldLight");
    EXPECT_NEAR(pfLight[0], 0.0f, 1e-6f);
    EXPECT_NEAR(pfLight[2], -1.0f, 1e-6f);
    EXPECT_EQ(pfLight[3], 1.0f);
    // A different channel is read from each colour: blue 0.3 for ambient, green 0.5 for diffuse,
    // red 0.7 for specular. As the nine input values all differ, a swapped colour or channel would
    // show.
    EXPECT_EQ(fn_pfGlobal("AmbientColor")[2], 0.3f);
    EXPECT_EQ(fn_pfGlobal("DiffuseColor")[1], 0.5f);
    EXPECT_EQ(fn_pfGlobal("SpecularColor")[0], 0.7f);
    // Two settings share one constant: the bright limit sits in the first float and the glare
    // amount in the fourth.
    EXPECT_EQ(fn_pfGlobal("vGlareParams")[0], 0.6f);
    EXPECT_EQ(fn_pfGlobal("vGlareParams")[3], 1.5f);
    EXPECT_EQ(fn_pfGlobal("BlurWidth")[0], 2.5f);
    // The factory's table outlives the test, so the entries are released to let these names be
    // registered again.
    for (const char *szName : {"WorldLight", "AmbientColor", "DiffuseColor", "SpecularColor", "vGlareParams", "BlurWidth"})
        NiD3DShaderFactory::ReleaseGlobalShaderConstant(szName);
}

TEST_F(StageSceneTest, OrientAlongTurnsAndRaises)
{
    NiMatrix3 kRotation;
    NiPoint3 kRaised;
    // The direction is +x and the raise 0.05, so only z moves, from 3 to 3.05. The rows checked
    // below turn the model's y axis onto -x, which means that its -y side faces along the
    // direction.
    StageData::fn_OrientAlong(NiPoint3(1, 2, 3), NiPoint3(1, 0, 0), 0.05f, 0.0f, 0.0f, kRotation, kRaised);
    EXPECT_EQ(kRaised, NiPoint3(1, 2, 3.05f));
    NiPoint3 kRow;
    kRotation.GetRow(0, kRow);
    EXPECT_EQ(kRow, NiPoint3(0, -1, 0));
    kRotation.GetRow(1, kRow);
    EXPECT_EQ(kRow, NiPoint3(1, 0, 0));
    // Straight up: the identity yaw, then the pitch.
    StageData::fn_OrientAlong(NiPoint3(0, 0, 0), NiPoint3(0, 0, 2), 0.0f, 0.0f, 0.0f, kRotation, kRaised);
    // A vertical direction has no horizontal part. A yaw obtained by normalising that part would
    // divide zero by zero, and the NaN would spread through the matrix.
    for (i32x r = 0; r < 3; ++r)
        for (i32x c = 0; c < 3; ++c)
            EXPECT_TRUE(std::isfinite(kRotation.GetEntry(r, c)));
    EXPECT_EQ(kRotation.GetEntry(0, 0), 1.0f);
    EXPECT_EQ(kRotation.GetEntry(1, 2), 1.0f);
}

TEST_F(StageSceneTest, PodiumIsLoadedAndPlacedBeforeTheEndOfTheRoute)
{
    NiNodePtr spFile = new NiNode;
    spFile->AttachChild(Triangle("step"));
    // The translation saved in the model serves as a marker: finding (7, 7, 7) after loading means
    // the podium was not placed on the route.
    spFile->SetTranslate(NiPoint3(7, 7, 7));
    fn_vSave(spFile, std::string("Blocs/Podiums/") + CStageConstant::m_szDefaultPodium);

    ui32x uiReports = Reports();
    // A null scene and a stage without a document are both refused with one report each, and
    // nothing is attached.
    m_spStage->fnLoadPodium(nullptr);
    m_spStage->fnLoadPodium(m_spScene); // no XML document
    EXPECT_EQ(Reports(), uiReports + 2);
    EXPECT_EQ(m_spScene->GetChildCount(), 0u);
    // An empty document is enough to get past the second refusal, as the podium's file is the
    // default one.
    m_spStage->m_poXmlDocument = new tinyxml2::XMLDocument;

    struct Case
    {
        i32x m_iSamples;
        bool m_bEqualAtTheFoot;
        NiPoint3 m_kTranslation;
        bool m_bTurned;
    };
    // n samples: A is sample n - 27, B sample n - 26.
    for (const Case &roCase : {Case{27, false, NiPoint3(7, 7, 7), false}, Case{40, false, NiPoint3(26, 0, 1.05f), true},
                               Case{40, true, NiPoint3(26, 0, 1), false}})
    {
        SCOPED_TRACE(roCase.m_iSamples);
        fn_vSpline(roCase.m_iSamples);
        if (roCase.m_bEqualAtTheFoot)
            m_spStage->m_vecSpline[14] = m_spStage->m_vecSpline[13];
        // A new scene for each case keeps FindByName from returning the podium of the case before.
        m_spScene = new NiNode;
        m_spStage->fnLoadPodium(m_spScene);
        NiAVObject *pkPodium = m_spScene->FindByName("IRC_podium");
        ASSERT_NE(pkPodium, nullptr);
        EXPECT_FALSE(pkPodium->GetAppCulled());
        EXPECT_EQ(pkPodium->GetTranslate(), roCase.m_kTranslation);
        EXPECT_EQ(pkPodium->GetRotate() == NiMatrix3::IDENTITY, !roCase.m_bTurned);
    }
    // The debug switch names a podium the library does not have: the stage's own is kept.
    fn_vConfig("<c><debug debug_podium='2'/></c>");
    m_spScene = new NiNode;
    m_spStage->fnLoadPodium(m_spScene);
    ASSERT_NE(m_spScene->FindByName("IRC_podium"), nullptr);
    EXPECT_NE(m_spScene->FindByName("step"), nullptr);
    // With two models in the library, the second one is loaded instead.
    NiNodePtr spOther = new NiNode;
    spOther->AttachChild(Triangle("other step"));
    fn_vSave(spOther, "Blocs/Podiums/Podium_Other.nif");
    // The switch counts from 1 and the library from 0, so debug_podium 2 is entry 1. The test asks
    // which file that is instead of assuming an order for the folder's files, and accepts either
    // model accordingly.
    const std::string oSecond = fn_vGetPodiumName(1);
    ASSERT_FALSE(oSecond.empty());
    m_spScene = new NiNode;
    m_spStage->fnLoadPodium(m_spScene);
    ASSERT_NE(m_spScene->FindByName("IRC_podium"), nullptr);
    EXPECT_EQ(m_spScene->FindByName("other step") != nullptr, oSecond == "Podium_Other.nif") << oSecond;
    EXPECT_EQ(m_spScene->FindByName("step") != nullptr, oSecond != "Podium_Other.nif") << oSecond;
}

TEST_F(StageSceneTest, IsolatedBuildingsStandOnTheTerrain)
{
    m_spStage->m_poLandscape->fnSetSunLight(m_spScene);
    m_spStage->m_poLandscape->Regen_terrain(0.0f, 0.0f, 0.0f, 320.0f, 320.0f, 100.0f, 25.0f, 150, 16);
    fn_vFlat(*m_spStage->m_poLandscape, 42.0f);
    // The normals depend on the heights, so they are computed after the terrain has been flattened
    // to 42.
    m_spStage->m_poLandscape->fnComputeTileNormals();
    m_spStage->m_spIsolatedRoot = new NiNode;
    CIsolatedBuildingPtr spInside = new CIsolatedBuilding, spOutside = new CIsolatedBuilding;
    spInside->fnSetPosition(100, 100, 0);
    spOutside->fnSetPosition(-50, 100, 3);
    // A sideways normal tells an untouched building from one that took the flat terrain's (0, 0,
    // 1). At x = -50 this one lies off the terrain and must keep its height 3 and its normal.
    spOutside->fnSetNormal(1, 0, 0);
    spInside->fnSetNode(new NiNode);
    spOutside->fnSetNode(new NiNode);
    m_spStage->m_vecIsolatedBuilding = {spInside, spOutside};
    m_spStage->fnPlaceIsolatedBuildings();
    EXPECT_EQ(spInside->fnGetPosition(), NiPoint3(100, 100, 42));
    EXPECT_EQ(spInside->fnGetNormal(), NiPoint3(0, 0, 1));
    // The node has to move with the building, since it is what gets drawn.
    EXPECT_EQ(spInside->fnGetNode()->GetTranslate(), NiPoint3(100, 100, 42));
    EXPECT_EQ(spOutside->fnGetPosition(), NiPoint3(-50, 100, 3));
    EXPECT_EQ(spOutside->fnGetNormal(), NiPoint3(1, 0, 0));
}

TEST_F(StageSceneTest, DebugConesAtEverySprintAndTheStartLine)
{
    NiNodePtr spCone = new NiNode;
    spCone->SetName("cone");
    spCone->AttachChild(Triangle("body"));
    fn_vSave(spCone, "StageEditor/cone.nif");
    m_spStage->fnCreateDebugCones(m_spScene); // no samples
    EXPECT_EQ(m_spScene->GetChildCount(), 0u);

    fn_vSpline(10); // samples at x = 0, 2, ..., 18
    // Two distances lie on the route and two lie off it, one past each end.
    for (f32x fAt : {5.0f, 17.0f, 500.0f, -3.0f})
    {
        CStageSprintPtr spSprint = new CStageSprint;
        spSprint->fnSetPosition(fAt);
        m_spStage->m_vecSprint.push_back(spSprint);
    }
    m_spStage->m_fStartOffset = 1.0f;
    m_spStage->fnCreateDebugCones(m_spScene);
    // Four sprints and the start offset make five distances, with a cone on both edges: ten
    // children.
    ASSERT_EQ(m_spScene->GetChildCount(), 10u);
    // Left and right edge at each distance: 5, 17, past the end (the last sample), before the
    // start (the first) and the start offset.
    const f32x a5_fX[5] = {5.0f, 17.0f, 18.0f, 0.0f, 1.0f};
    for (ui32x i = 0; i < 10; ++i)
    {
        // Cones come in pairs, so i / 2 picks the distance and i % 2 the edge, left first.
        // Distance 5 falls halfway between the samples at 4 and 6, which shows that the position
        // is interpolated and not snapped to a sample.
        NiAVObject *pkCone = m_spScene->GetAt(i);
        EXPECT_STREQ(pkCone->GetName(), "debug");
        EXPECT_NEAR(pkCone->GetTranslate().x, a5_fX[i / 2], 1e-5f) << i;
        EXPECT_EQ(pkCone->GetTranslate().y, i % 2 ? -5.0f : 5.0f);
    }
}

}
