// The advertising posters of the game world: the stage's quads (collected by the stage builder
// from named poster objects) given to the inventory elements, pictures loaded once and put on
// the objects of exactly that name, the visibility measured from the race camera, the tour,
// the release, and a picture deleted between two races.
#include "app/GameWorld.h"
#include "app/Zvm_Globals.h"
#include "app/tests/GuiDeviceFixture.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "inraceclient/IRC2_Camera.h"
#include "platform/m4d/MMT_Test.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// The world's main camera: at the origin looking along +x, up +y, right +z.
NiCameraPtr fn_spCamera()
{
    NiCameraPtr spCamera = new NiCamera();
    spCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 0.3f, 5000.0f, false));
    NiRendererRect oPort;
    oPort.m_fLeft = 0.0f, oPort.m_fRight = 1.0f, oPort.m_fTop = 1.0f, oPort.m_fBottom = 0.0f;
    spCamera->SetViewPort(oPort);
    spCamera->Update(0.0f);
    return spCamera;
}

InventoryElement_SQuad fn_oQuad(const NiPoint3 &_roCorner0, const NiPoint3 &_roCorner2, const NiPoint3 &_roNormal)
{
    return InventoryElement_SQuad{nullptr, (_roCorner0 + _roCorner2) * 0.5f, _roCorner0, _roCorner2, _roNormal};
}

// A poster shape of one quad in the plane x = _fX facing -x, from (y0, z0) to (y1, z1), with a
// texture of its own.
NiTriShape *fn_poPoster(const char *_szName, f32x _fX, f32x _fY0, f32x _fZ0, f32x _fY1, f32x _fZ1, NiTexture *_poOwn)
{
    NiPoint3 *poVerts = new NiPoint3[4]{NiPoint3(_fX, _fY0, _fZ0), NiPoint3(_fX, _fY0, _fZ1), NiPoint3(_fX, _fY1, _fZ1), NiPoint3(_fX, _fY1, _fZ0)};
    NiPoint2 *poUV = new NiPoint2[4]{NiPoint2(0, 0), NiPoint2(0, 1), NiPoint2(1, 1), NiPoint2(1, 0)};
    ui16x *puiTriangles = new ui16x[6]{0, 1, 2, 0, 2, 3};
    NiTriShape *poShape = new NiTriShape(new NiTriShapeData(4, poVerts, nullptr, nullptr, poUV, 1, 0, 2, puiTriangles));
    poShape->SetName(_szName);
    NiTexturingProperty *poTexturing = new NiTexturingProperty;
    poTexturing->SetBaseMap(new NiTexturingProperty::Map(_poOwn, 0));
    poShape->AttachProperty(poTexturing);
    return poShape;
}

NiTexture *fn_poBaseTexture(NiAVObject *_poObject)
{
    auto *poTexturing = _poObject ? NiDynamicCast<NiTexturingProperty>(_poObject->GetProperty(NiProperty::TEXTURING)) : nullptr;
    return poTexturing ? poTexturing->GetBaseTexture() : nullptr;
}
} // namespace

// The visibility of one quad from the race camera, on a 640 x 480 screen.
TEST(PosterVisibility, DistanceFacingViewportAndTheAdvertisingArea)
{
    NiInit();
    const NiCameraPtr spCamera = fn_spCamera();
    const NiPoint3 oFront(-1.0f, 0.0f, 0.0f);
    struct SCase
    {
        const char *m_szWhat;
        InventoryElement_SQuad m_oQuad;
        bool m_bPodium;
        bool m_bVisible;
        f32x m_fSize;
        f32x m_fFacing;
    };
    // Screen x = 0.5 + z / x, screen y = 0.5 + (y / x) / 0.75.
    const SCase a_oCases[] = {
        // Exactly 60 units is still measured: x 0.5 -/+ 2/60 (42.67 px), y 0.5 -/+ 1/45 (21.33 px).
        {"60 units", fn_oQuad(NiPoint3(60, -1, -2), NiPoint3(60, 1, 2), oFront), false, true, std::sqrt(42.6667f * 42.6667f + 21.3333f * 21.3333f), 1.0f},
        {"beyond 60 units", fn_oQuad(NiPoint3(60.01f, -1, -2), NiPoint3(60.01f, 1, 2), oFront), false, false, 0.0f, 0.0f},
        // Edge-on: facing 0 is measured (the corners 0.5 -/+ 0.1 across, 0.5 -/+ 0.1333 up).
        {"edge-on", fn_oQuad(NiPoint3(10, -1, -1), NiPoint3(10, 1, 1), NiPoint3(0, 1, 0)), false, true, std::sqrt(128.0f * 128.0f + 128.0f * 128.0f), 0.0f},
        {"turned away", fn_oQuad(NiPoint3(10, -1, -1), NiPoint3(10, 1, 1), NiPoint3(1, 0, 0)), false, false, 0.0f, 0.0f},
        {"half turned", fn_oQuad(NiPoint3(10, -1, -1), NiPoint3(10, 1, 1), NiPoint3(-0.6f, 0.8f, 0)), false, true, std::sqrt(2.0f) * 128.0f, 0.6f},
        // Both corners in the left 16.9 % (x 0.05 and 0.15): only the vertical extent stays.
        {"left strip", fn_oQuad(NiPoint3(10, -1, -4.5f), NiPoint3(10, 1, -3.5f), oFront), false, true, 128.0f, 1.0f},
        // The top-left corner (x 0.05 to 0.15, y 0.9 to 0.9667): clamped, or whole on the podium.
        {"top left", fn_oQuad(NiPoint3(10, 3.0f, -4.5f), NiPoint3(10, 3.5f, -3.5f), oFront), false, true, 32.0f, 1.0f},
        {"top left, podium", fn_oQuad(NiPoint3(10, 3.0f, -4.5f), NiPoint3(10, 3.5f, -3.5f), oFront), true, true, std::sqrt(64.0f * 64.0f + 32.0f * 32.0f), 1.0f},
        // The bottom band (y below 0.04) is cut off too: y 0.0133 to 0.1 keeps 0.06 of 480.
        {"bottom band", fn_oQuad(NiPoint3(10, -3.65f, 0), NiPoint3(10, -3.0f, 0), oFront), false, true, 28.8f, 1.0f},
        {"corner off the screen", fn_oQuad(NiPoint3(10, -1, -1), NiPoint3(10, 1, 6), oFront), false, false, 0.0f, 0.0f},
        {"behind the camera", fn_oQuad(NiPoint3(-10, -1, -1), NiPoint3(-10, 1, 1), NiPoint3(1, 0, 0)), false, false, 0.0f, 0.0f},
    };
    for (const SCase &roCase : a_oCases)
    {
        const GameWorld_SPosterView oView = GameWorld_fn_oMeasurePoster(spCamera, roCase.m_oQuad, 640.0f, 480.0f, roCase.m_bPodium);
        EXPECT_EQ(oView.m_bVisible, roCase.m_bVisible) << roCase.m_szWhat;
        EXPECT_NEAR(oView.m_fSize, roCase.m_fSize, 0.05f) << roCase.m_szWhat;
        EXPECT_NEAR(oView.m_fFacing, roCase.m_fFacing, 1e-5f) << roCase.m_szWhat;
    }
    EXPECT_FALSE(GameWorld_fn_oMeasurePoster(nullptr, a_oCases[0].m_oQuad, 640.0f, 480.0f, false).m_bVisible);
}

namespace
{
class PosterTest : public GuiDeviceTest
{
protected:
    void SetUp() override
    {
        m_uiWidth = 320;
        m_uiHeight = 240;
        GuiDeviceTest::SetUp();
        if (IsSkipped())
            return;
        m_poLog = std::make_unique<GuiTest_CLogCapture>();
        MMT_fn_vSetLibrary(&m_oLibrary);
        m_poWorld = std::make_unique<CGameWorld>();
        ASSERT_TRUE(m_poWorld->m_fn_bInit(false));
        m_poZone = m_poWorld->m_fn_poGetAdZone();
        ASSERT_NE(m_poZone, nullptr);
        m_oRaceCamera.m_poCamera = m_poWorld->m_fn_poGetCamera();
        m_spOwn = NiSourceTexture::Create(new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1));
        std::filesystem::create_directory("MassiveAd");
        GuiTest_fn_vWriteTga("MassiveAd/logo1.tga", 4, 4, std::vector<ui32x>(16, 0xFFFF0000u));
        GuiTest_fn_vWriteTga("MassiveAd/logo3.tga", 4, 4, std::vector<ui32x>(16, 0xFF00FF00u));
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            fn_vDeleteStageData();
            m_poWorld.reset();
            MMT_fn_vSetLibrary(nullptr);
            m_poLog.reset();
            g_bAdVerbose = 0;
        }
        GuiDeviceTest::TearDown();
    }

    // The stage's posters as the stage builder collects them: a node of element 0 holding two
    // quads (the builder names the children after it), one quad of element 2, look-alike names
    // that are not the element's, and two quads of indices no element has.
    StageData *m_fn_poBuildStage()
    {
        StageData *poStage = fn_poGetStageData("posters_stage.xml");
        if (!poStage)
            return nullptr;
        NiNode *poRoot = m_poWorld->m_fn_spGetRoot();
        // The previous race's stage leaves with it.
        for (ui32x ui = 0; ui < poRoot->GetSlotCount(); ui++)
            if (NiAVObject *poOld = poRoot->GetAt(ui))
                poRoot->DetachChild(poOld);
        NiNode *poStageNode = new NiNode;
        NiNode *poLogo = new NiNode;
        poLogo->SetName("Ruvuroz_Ad_01_Logo");
        poLogo->AttachChild(fn_poPoster("a", 20, -2, -3, 2, -1, m_spOwn));
        poLogo->AttachChild(fn_poPoster("b", 20, -2, 1, 2, 3, m_spOwn));
        poStageNode->AttachChild(poLogo);
        poStageNode->AttachChild(fn_poPoster("Ruvuroz_Ad_03_Logo", 30, -1, -1, 1, 1, m_spOwn));
        poStageNode->AttachChild(fn_poPoster("Ruvuroz_Ad_01_LogoX", 40, -1, -1, 1, 1, m_spOwn));
        poStageNode->AttachChild(fn_poPoster("ruvuroz_ad_01_logo", 40, -1, 2, 1, 4, m_spOwn));
        poRoot->AttachChild(poStageNode);
        poRoot->Update(0.0f);
        poStage->m_vecMassiveAd.clear();
        poStage->fnBuildMassiveAdRoot(poStageNode);
        for (i32x iBad : {27, -1})
        {
            CMassiveAdQuad oBad = poStage->m_vecMassiveAd.front();
            oBad.m_iSlot = iBad;
            poStage->m_vecMassiveAd.insert(poStage->m_vecMassiveAd.begin() + 1, oBad);
        }
        return poStage;
    }
    NiAVObject *m_fn_poFind(const char *_szName, i32x _iWhich = 0)
    {
        std::vector<NiAVObject *> oFound;
        std::function<void(NiAVObject *)> fnWalk = [&](NiAVObject *_poObject) {
            if (!_poObject)
                return;
            if (_poObject->GetName() && std::strcmp(_poObject->GetName(), _szName) == 0)
                oFound.push_back(_poObject);
            if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
                for (ui32x ui = 0; ui < poNode->GetSlotCount(); ui++)
                    fnWalk(poNode->GetAt(ui));
        };
        fnWalk(m_poWorld->m_fn_spGetRoot());
        return _iWhich < i32x(oFound.size()) ? oFound[size_t(_iWhich)] : nullptr;
    }
    CInventoryElement *m_fn_poElement(i32x _iIndex) { return m_poZone->m_fn_poGetElement(_iIndex); }

    std::unique_ptr<GuiTest_CLogCapture> m_poLog;
    MMT_CScriptedLibrary m_oLibrary;
    std::unique_ptr<CGameWorld> m_poWorld;
    CGameWorldAdZone *m_poZone = nullptr;
    IRC2_CCamera m_oRaceCamera;
    NiTexturePtr m_spOwn;
};
} // namespace

TEST_F(PosterTest, LoadingGivesTheQuadsToTheirElementsAndEachPictureToTheObjectsOfExactlyItsName)
{
    ASSERT_NE(m_fn_poBuildStage(), nullptr);
    g_bAdVerbose = 1;
    m_fn_poElement(0)->m_fn_vSetMediaFile("MassiveAd/logo1.tga");
    m_fn_poElement(2)->m_fn_vSetMediaFile("MassiveAd/logo3.tga");
    m_poLog->m_fn_vClear();
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    const std::string &roLog = m_poLog->m_fn_roText();
    EXPECT_TRUE(m_poLog->m_fn_bHas("m_fn_vLoadAllMMTInventoryElementsIn3D")) << roLog;
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT: 5 quads with pubs in level\n")) << roLog;
    // Both bad indices are refused, each with the assertion.
    EXPECT_TRUE(m_poLog->m_fn_bHas("Error :Bad inventory element index in stage data")) << roLog;
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT: 2 quads textured with Massive Ad element Ruvuroz_Ad_01_Logo\n")) << roLog;
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT: 1 quads textured with Massive Ad element Ruvuroz_Ad_03_Logo\n")) << roLog;
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT loading texture MassiveAd/logo1.tga\n")) << roLog;

    // Quads, one new target record each.
    CInventoryElement *poLogo = m_fn_poElement(0);
    ASSERT_TRUE(poLogo->m_poQuads);
    ASSERT_EQ(poLogo->m_poQuads->size(), 2u);
    EXPECT_GE(poLogo->m_poQuads->capacity(), 32u);
    EXPECT_EQ((*poLogo->m_poQuads)[0].m_poWorld, m_poWorld.get());
    // The builder walks the children from the last: the upper quad comes first.
    EXPECT_EQ((*poLogo->m_poQuads)[0].m_oCenter, NiPoint3(20, 0, 2));
    EXPECT_EQ((*poLogo->m_poQuads)[1].m_oCenter, NiPoint3(20, 0, -2));
    EXPECT_EQ((*poLogo->m_poQuads)[1].m_oNormal, NiPoint3(-1, 0, 0));
    ASSERT_EQ(poLogo->m_fn_roGetTargets().size(), 2u);
    for (const MMT_STarget &roTarget : poLogo->m_fn_roGetTargets())
        EXPECT_TRUE(roTarget.m_iVisible == 0 && roTarget.m_iScreenWidth == 640 && roTarget.m_iScreenHeight == 480 && roTarget.m_iSize == 0);
    for (i32x i : {1, 3, 26})
        EXPECT_FALSE(m_fn_poElement(i)->m_poQuads) << i;

    // One picture per element, on both objects of the name; the look-alikes keep their own.
    ASSERT_TRUE(poLogo->m_poTexture && poLogo->m_poTexture->m_spTexture);
    NiTexture *poPicture = poLogo->m_poTexture->m_spTexture;
    EXPECT_EQ(poPicture->GetWidth(), 4u);
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("Ruvuroz_Ad_01_Logo", 1)), poPicture);
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("Ruvuroz_Ad_01_Logo", 2)), poPicture);
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("Ruvuroz_Ad_01_LogoX")), m_spOwn);
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("ruvuroz_ad_01_logo")), m_spOwn);
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("Ruvuroz_Ad_03_Logo")), m_fn_poElement(2)->m_poTexture->m_spTexture);
    EXPECT_NE(m_fn_poElement(2)->m_poTexture->m_spTexture, poPicture);
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT Assign Texture=MassiveAd/logo1.tga to Object=Ruvuroz_Ad_01_Logo Parent=Ruvuroz_Ad_01_Logo")) << roLog;
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT Assign Massive Ad texture MassiveAd/logo1.tga to object Ruvuroz_Ad_01_Logo")) << roLog;

    // Placed again in the same race: the held picture is not loaded a second time.
    m_poLog->m_fn_vClear();
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    EXPECT_FALSE(m_poLog->m_fn_bHas("MMT loading texture")) << m_poLog->m_fn_roText();
    EXPECT_EQ(poLogo->m_poTexture->m_spTexture, poPicture);
    EXPECT_EQ(poLogo->m_poQuads->size(), poLogo->m_fn_roGetTargets().size());

    // Released: no quads, no records, no picture; the file path stays for the next race.
    m_poLog->m_fn_vClear();
    m_poWorld->m_fn_vReleaseAllMMTInventoryElementsIn3D();
    EXPECT_EQ(m_poLog->m_fn_roText(), "m_fn_vReleaseAllMMTInventoryElementsIn3D\nm_fn_vReleaseAllMMTInventoryElementsIn3D\n");
    EXPECT_FALSE(poLogo->m_poQuads);
    EXPECT_FALSE(poLogo->m_poTexture);
    EXPECT_TRUE(poLogo->m_fn_roGetTargets().empty());
    EXPECT_EQ(poLogo->m_fn_roGetTargets().capacity(), 0u);
    EXPECT_EQ(poLogo->m_fn_roGetMediaFile(), "MassiveAd/logo1.tga");
    // The objects keep the picture they were given.
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("Ruvuroz_Ad_01_Logo", 1)), poPicture);
}

TEST_F(PosterTest, WithoutZoneStageOrPicturesNothingIsPlaced)
{
    // No stage: no quads, nothing loaded.
    fn_vDeleteStageData();
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT: 0 quads with pubs in level\n")) << m_poLog->m_fn_roText();
    // Quads without a downloaded picture: measured nowhere (no load result), objects untouched.
    ASSERT_NE(m_fn_poBuildStage(), nullptr);
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    EXPECT_FALSE(m_fn_poElement(0)->m_poTexture);
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("Ruvuroz_Ad_01_Logo", 1)), m_spOwn);
    m_poWorld->m_poRaceCamera = &m_oRaceCamera;
    m_poZone->GetVisibility(m_fn_poElement(0));
    EXPECT_EQ(m_fn_poElement(0)->m_fn_roGetTargets()[0].m_iScreenWidth, 640);
    m_poWorld->m_poRaceCamera = nullptr;

    // A world with no advertising: the posters are not its business.
    m_poWorld.reset();
    EXPECT_EQ(CMassiveAdClient::s_poCurrentGameZone, nullptr);
    m_poLog->m_fn_vClear();
    m_poWorld = std::make_unique<CGameWorld>();
    ASSERT_TRUE(m_poWorld->m_fn_bInit(true));
    EXPECT_TRUE(m_poLog->m_fn_bHas("NOT Loading Massive Ad Pub\n"));
    EXPECT_EQ(m_poWorld->m_fn_poGetAdZone(), nullptr);
    m_poLog->m_fn_vClear();
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    m_poWorld->m_fn_vReleaseAllMMTInventoryElementsIn3D();
    EXPECT_EQ(m_poLog->m_fn_roText(), "m_fn_vLoadAllMMTInventoryElementsIn3D\nm_fn_vReleaseAllMMTInventoryElementsIn3D\n");
    EXPECT_EQ(m_poWorld->m_fn_iGotoNextPub(), 0);
}

TEST_F(PosterTest, TheZoneUpdateMeasuresThePostersFromTheRaceCameraForTheLibrary)
{
    ASSERT_NE(m_fn_poBuildStage(), nullptr);
    m_fn_poElement(0)->m_fn_vSetMediaFile("MassiveAd/logo1.tga");
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    // The library holds no creative data: every element ends in a showing state within a few
    // frames and then reports its targets every frame.
    m_oLibrary.m_oResults["MMT_RequestMediaData"] = std::deque<i32x>(27, 1);
    for (i32x i = 0; i < 6; i++)
        RegFire1(PreRenderTick, 0.0f);
    ASSERT_EQ(m_fn_poElement(0)->m_fn_iGetState(), INVENTORYELEMENT_eShowingNoData);
    // No race camera: the records stay as they were made.
    m_oLibrary.m_oTargets.clear();
    RegFire1(PreRenderTick, 0.0f);
    ASSERT_EQ(m_oLibrary.m_oTargets.size(), 3u); // two posters of element 0, one of element 2
    EXPECT_EQ(m_oLibrary.m_oTargets[0].m_iScreenWidth, 640);

    // The race camera 10 units in front of the upper poster of element 0, facing it.
    m_poWorld->m_poRaceCamera = &m_oRaceCamera;
    NiCamera *poCamera = m_poWorld->m_fn_poGetCamera();
    poCamera->SetTranslate(NiPoint3(10, 0, 2.5f));
    poCamera->Update(0.0f);
    m_oLibrary.m_oTargets.clear();
    RegFire1(PreRenderTick, 0.0f);
    ASSERT_EQ(m_oLibrary.m_oTargets.size(), 3u);
    // The screen is the renderer's 320 x 240. The upper poster spans z 1..3 (x 0.35..0.55) and
    // y -2..2 (y 0.5 -/+ 0.2667): 64 by 128 pixels. The lower one has a corner off the screen;
    // element 2's picture never loaded, so its record is not measured.
    const MMT_STarget &roUpper = m_oLibrary.m_oTargets[0];
    EXPECT_EQ(roUpper.m_iVisible, 1);
    EXPECT_EQ(roUpper.m_iScreenWidth, 320);
    EXPECT_EQ(roUpper.m_iScreenHeight, 240);
    EXPECT_EQ(roUpper.m_iSize, i32x(std::sqrt(64.0f * 64.0f + 128.0f * 128.0f)));
    EXPECT_NEAR(roUpper.m_fFacing, 1.0f, 1e-6f);
    EXPECT_EQ(m_oLibrary.m_oTargets[1].m_iVisible, 0);
    EXPECT_EQ(m_oLibrary.m_oTargets[1].m_iScreenWidth, 320);
    EXPECT_EQ(m_oLibrary.m_oTargets[2].m_iScreenWidth, 640);

    // Unequal counts: the assertion, and only the common records are measured.
    m_fn_poElement(0)->m_fn_roGetTargets().pop_back();
    m_poLog->m_fn_vClear();
    m_poZone->GetVisibility(m_fn_poElement(0));
    EXPECT_TRUE(m_poLog->m_fn_bHas("MMT error : not the same number of Ad objects and visibility")) << m_poLog->m_fn_roText();
    EXPECT_TRUE(m_poLog->m_fn_bHas("iNumObj == iNumVisibility")) << m_poLog->m_fn_roText();
    ASSERT_EQ(m_fn_poElement(0)->m_fn_roGetTargets().size(), 1u);
    EXPECT_EQ(m_fn_poElement(0)->m_fn_roGetTargets()[0].m_iVisible, 1);
    EXPECT_EQ(m_fn_poElement(0)->m_fn_roGetTargets()[0].m_iSize, roUpper.m_iSize);
    m_poWorld->m_poRaceCamera = nullptr;
}

TEST_F(PosterTest, TheTourVisitsEveryQuadOnceAndEndsWithTheCameraReleased)
{
    ASSERT_NE(m_fn_poBuildStage(), nullptr);
    // Not started: no race camera, no quads.
    EXPECT_EQ(m_poWorld->m_fn_iGotoNextPub(), 0);
    m_poWorld->m_poRaceCamera = &m_oRaceCamera;
    EXPECT_EQ(m_poWorld->m_fn_iGotoNextPub(), 0);
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    m_poZone->m_iCurrentElement = 0;
    m_poZone->m_iCurrentQuad = 0;
    // Element 0 holds two quads, element 2 one: 1, 2, then back to 0 with the camera released.
    const i32x a_iExpected[] = {1, 2, 0, 1};
    const NiPoint3 a_oCentres[] = {NiPoint3(20, 0, -2), NiPoint3(30, 0, 0), NiPoint3(), NiPoint3(20, 0, -2)};
    for (i32x i = 0; i < 4; i++)
    {
        EXPECT_EQ(m_poWorld->m_fn_iGotoNextPub(), a_iExpected[i]) << i;
        if (a_iExpected[i] == 0)
        {
            EXPECT_EQ(m_oRaceCamera.m_bLookAt, 0);
            continue;
        }
        // Looking at the centre from 5 units along the normal (-x).
        EXPECT_EQ(m_oRaceCamera.m_bLookAt, 1);
        EXPECT_EQ(m_oRaceCamera.m_oTarget, a_oCentres[i]);
        const NiPoint3 oEye = m_poWorld->m_fn_poGetCamera()->GetWorldTranslate();
        EXPECT_NEAR((oEye - (a_oCentres[i] + NiPoint3(-5, 0, 0))).Length(), 0.0f, 1e-4f) << i;
    }
    // An index out of range is brought back into the elements.
    m_poZone->m_iCurrentElement = 99;
    m_poZone->m_iCurrentQuad = 5;
    EXPECT_EQ(m_poWorld->m_fn_iGotoNextPub(), 0);
    // The podium stops the tour.
    m_poWorld->m_bPodiumMode = 1;
    EXPECT_EQ(m_poWorld->m_fn_iGotoNextPub(), 0);
    m_poWorld->m_bPodiumMode = 0;
    m_poWorld->m_poRaceCamera = nullptr;
}

TEST_F(PosterTest, APictureDeletedBetweenRacesGivesTheAssertionAndThePostersKeepTheirTexture)
{
    ASSERT_NE(m_fn_poBuildStage(), nullptr);
    m_fn_poElement(0)->m_fn_vSetMediaFile("MassiveAd/logo1.tga");
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    NiTexturePtr spFirst = m_fn_poElement(0)->m_poTexture->m_spTexture;
    ASSERT_TRUE(spFirst);
    m_poWorld->m_fn_vReleaseAllMMTInventoryElementsIn3D();
    std::filesystem::remove("MassiveAd/logo1.tga");
    fn_vDeleteStageData();

    ASSERT_NE(m_fn_poBuildStage(), nullptr);
    m_poLog->m_fn_vClear();
    m_poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    EXPECT_TRUE(m_poLog->m_fn_bHas("Cannot CreateTextureFromFile MassiveAd/logo1.tga")) << m_poLog->m_fn_roText();
    EXPECT_TRUE(m_poLog->m_fn_bHas("Cannot load texture MassiveAd/logo1.tga for inventory element Ruvuroz_Ad_01_Logo\n")) << m_poLog->m_fn_roText();
    // The failed load counts as loaded: not tried again, and the posters keep their own texture.
    ASSERT_TRUE(m_fn_poElement(0)->m_poTexture);
    EXPECT_FALSE(m_fn_poElement(0)->m_poTexture->m_spTexture);
    EXPECT_EQ(fn_poBaseTexture(m_fn_poFind("Ruvuroz_Ad_01_Logo", 1)), m_spOwn);
    // The failed element is still measured when a race camera looks.
    m_poWorld->m_poRaceCamera = &m_oRaceCamera;
    m_fn_poElement(0)->m_fn_roGetTargets()[0].m_iScreenWidth = 1;
    m_poZone->GetVisibility(m_fn_poElement(0));
    EXPECT_EQ(m_fn_poElement(0)->m_fn_roGetTargets()[0].m_iScreenWidth, 320);
    m_poWorld->m_poRaceCamera = nullptr;
}
