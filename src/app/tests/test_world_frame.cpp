// The game world's frame on the renderer over the headless Direct3D stand-in: the render tick
// reaches the world through its camera step, the root is drawn lit, and the world hands the
// camera on; the debug director camera detaches the step and never doubles it.
#include "app/GameWorld.h"
#include "app/tests/GuiDeviceFixture.h"
#include "engine/dx9renderer/tests/TestScenes.h"
#include "gameframework/GFDebug.h"

namespace
{
// A cube of side 2 around the origin, one colour, with a normal per face.
NiTriShape *fn_poCube()
{
    static const f32x s_a6_a3_fNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    NiPoint3 *poVerts = new NiPoint3[24];
    NiPoint3 *poNormals = new NiPoint3[24];
    ui16x *puiTriangles = new ui16x[36];
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
    {
        const NiPoint3 oNormal(s_a6_a3_fNormals[uiFace][0], s_a6_a3_fNormals[uiFace][1], s_a6_a3_fNormals[uiFace][2]);
        // Two axes across the face, so that (side, up, normal) turns counter-clockwise.
        const NiPoint3 oUp = std::fabs(oNormal.y) > 0.5f ? NiPoint3(0, 0, 1) : NiPoint3(0, 1, 0);
        const NiPoint3 oSide = oUp.Cross(oNormal);
        const f32x a4_a2_fCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (ui32x uiCorner = 0; uiCorner < 4; uiCorner++)
        {
            poVerts[uiFace * 4 + uiCorner] = oNormal + oSide * a4_a2_fCorner[uiCorner][0] + oUp * a4_a2_fCorner[uiCorner][1];
            poNormals[uiFace * 4 + uiCorner] = oNormal;
        }
        const ui16x uiBase = ui16x(uiFace * 4);
        const ui16x a6_uiOrder[6] = {0, 1, 2, 0, 2, 3};
        for (ui32x ui = 0; ui < 6; ui++)
            puiTriangles[uiFace * 6 + ui] = ui16x(uiBase + a6_uiOrder[ui]);
    }
    NiTriShape *poCube = new NiTriShape(new NiTriShapeData(24, poVerts, poNormals, nullptr, nullptr, 0, 0, 12, puiTriangles));
    NiMaterialProperty *poMaterial = new NiMaterialProperty;
    poMaterial->SetAmbientColor(NiColor(1.0f, 0.6f, 0.2f));
    poMaterial->SetDiffuseColor(NiColor(1.0f, 0.6f, 0.2f));
    poCube->AttachProperty(poMaterial);
    return poCube;
}

class WorldFrameTest : public GuiDeviceTest
{
protected:
    void SetUp() override
    {
        m_uiWidth = 96;
        m_uiHeight = 72;
        GuiDeviceTest::SetUp();
        if (IsSkipped())
            return;
        m_spRenderer->SetBackgroundColor(NiColor(0.1f, 0.1f, 0.3f));
        m_poWorld = std::make_unique<CGameWorld>();
        ASSERT_TRUE(m_poWorld->m_fn_bInit(true));
        m_poDebug = std::make_unique<GFDebug>();
        m_poWorld->m_fn_vInitRendering(&m_poDebug->GetDirectorCamera());
        m_oSlotSeen.Bind1(this, &WorldFrameTest::m_fn_iSeen, "NoName-Slot");
        m_poWorld->m_fn_roGetOutputSignal().Connect(&m_oSlotSeen, true);
    }
    void TearDown() override
    {
        m_poWorld.reset();
        m_poDebug.reset();
        GuiDeviceTest::TearDown();
    }
    i32x m_fn_iSeen(NiCamera *_poCamera)
    {
        m_oSeen.push_back(_poCamera);
        return 0;
    }
    // A lit cube under the root, turned so that three faces show, the main camera above and
    // in front of it.
    void m_fn_vBuildScene()
    {
        NiNode *poRoot = m_poWorld->m_fn_spGetRoot();
        NiTriShape *poCube = fn_poCube();
        NiMatrix3 oTurn;
        oTurn.MakeYRotation(0.6f);
        poCube->SetRotate(oTurn);
        poRoot->AttachChild(poCube);
        TestScene_fn_vLights(poRoot);
        poRoot->RefreshProperties();
        poRoot->RefreshEffects();
        poRoot->Update(0.0f);
        NiCamera *poCamera = m_poWorld->m_fn_poGetCamera();
        poCamera->SetTranslate(NiPoint3(0.0f, 3.0f, 6.0f));
        poCamera->Update(0.0f);
        poCamera->AimAtWorldPoint(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f));
        poCamera->Update(0.0f);
    }

    std::unique_ptr<CGameWorld> m_poWorld;
    std::unique_ptr<GFDebug> m_poDebug;
    GFCameraSlot m_oSlotSeen;
    std::vector<NiCamera *> m_oSeen;
};
} // namespace

TEST_F(WorldFrameTest, TheRenderTickDrawsTheLitRootThroughTheWorld)
{
    m_fn_vBuildScene();
    EXPECT_STREQ(m_poWorld->m_fn_spGetRoot()->GetName(), "RuvurozRoot");
    RegSignal_RenderTick()->Fire1(0.0f);
    ASSERT_EQ(m_oSeen, std::vector<NiCamera *>{m_poWorld->m_fn_poGetCamera()});
    const D3D9_SImage oFrame = ReadBack();
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oFrame, GuiTest_fn_oPictureDir(m_oOldDirectory) + "/world_lit_cube.png", 3, 0.01f, oReport)) << oReport;
}

TEST_F(WorldFrameTest, TheDirectorCameraDetachesTheCameraStepAndNothingDoublesIt)
{
    GFSceneSlot &roStep = m_poWorld->m_fn_roGetCameraStep().GetStepSlot();
    EXPECT_EQ(roStep.m_fn_iGetNumPeers(), 1);
    // Attaching again, by window messages or by the director camera switched off, keeps one link.
    for (i32x i = 0; i < 3; i++)
    {
        m_poWorld->m_fn_vAttachCameraStep();
        GFSignal_DirectorCamera()->Fire1(0);
    }
    EXPECT_EQ(roStep.m_fn_iGetNumPeers(), 1);
    RegSignal_RenderTick()->Fire1(0.0f);
    EXPECT_EQ(m_oSeen.size(), 1u);
    // Switched on: the world's step goes, and the director camera's own frame renders the world.
    GFSignal_DirectorCamera()->Fire1(1);
    EXPECT_EQ(roStep.m_fn_iGetNumPeers(), 0);
    GFSignal_DirectorCamera()->Fire1(1);
    EXPECT_EQ(roStep.m_fn_iGetNumPeers(), 0);
    m_oSeen.clear();
    RegSignal_RenderTick()->Fire1(0.0f);
    RegSignal_PostRenderTick()->Fire1(0.0f);
    EXPECT_EQ(m_oSeen, std::vector<NiCamera *>{m_poDebug->GetDirectorCamera().GetCamera()});
    GFSignal_DirectorCamera()->Fire1(0);
    EXPECT_EQ(roStep.m_fn_iGetNumPeers(), 1);
}
