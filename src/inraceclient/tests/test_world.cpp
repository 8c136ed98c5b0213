// The race world: its roots and their announcement, the markers and the wind sock, the riders'
// nodes with their glow, picking through a rider's geometry only, the placement along the
// route and on screen, the wheel buffers by detail class, and one world at a time.
#include "IRC_RiderFixture.h"
#include "IRC_ShapeSupport.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiSourceTexture.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_World.h"
#include "stagebuilder/Spline.h"
#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace IRC_Test;

namespace
{
// Scenes by file name for the world's loader; a name not listed cannot be loaded.
std::set<std::string> g_setScenes;
// Answers a listed path with a node named after that path and holding one quad, so a test can tell
// a loaded marker from an empty one by its child count.
NiAVObjectPtr fn_poLoadListed(const char *_szFile)
{
    if (!g_setScenes.count(_szFile))
        return nullptr;
    NiNode *poScene = new NiNode;
    poScene->SetName(_szFile);
    poScene->AttachChild(fn_poMakeQuad());
    return NiAVObjectPtr(poScene);
}

// Fixture for the tests that need no route. The scene loader is a static pointer of IRC2_CWorld,
// so it is swapped before a test makes its world and put back afterwards; otherwise later tests in
// the same process would load through this list.
class WorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine comes up first because the tests build nodes, textures and properties right
        // away.
        NiInit();
        // NotSelected.nif is left out on purpose: marker 1 has to stay empty and its failed load
        // has to be logged.
        g_setScenes = {"./ZV_Meshes/Selection/Picked.nif", "./ZV_Meshes/Selection/Selected.nif", "./ZV_Meshes/Selection/wind.nif"};
        m_pfnSavedLoader = IRC2_CWorld::s_pfnLoadScene;
        IRC2_CWorld::s_pfnLoadScene = fn_poLoadListed;
        // From here on each announcement of a cullable node arrives in Register, so the slot has
        // to be connected before m_fn_vInit runs.
        m_oRegister.Bind4(this, &WorldTest::Register, "RegisterCullableNode");
        RegSignal_RegisterCullableNode()->Connect(&m_oRegister, true);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: slot, loader, engine. Worlds local to a test body are
        // already destroyed by now, so their nodes are released before NiShutdown.
        m_oRegister.DisconnectAll();
        IRC2_CWorld::s_pfnLoadScene = m_pfnSavedLoader;
        NiShutdown();
    }
    // Flattens an announcement to "index name flag key", for example "4 wheelroot 1 76", so that a
    // whole sequence compares as one vector. A null name becomes an empty string, since a null
    // pointer cannot be appended to a std::string.
    i32x Register(i32x _iIndex, void *_poNode, i32x _iFlag, i32x _iKey)
    {
        const char *szName = static_cast<NiAVObject *>(_poNode)->GetName();
        m_vecRegistered.push_back(std::to_string(_iIndex) + " " + (szName ? szName : "") + " " + std::to_string(_iFlag) + " " +
                                  std::to_string(_iKey));
        return 0;
    }

    // Tests set entry 16 of its option map before m_fn_vInit, which decides from it whether the
    // vehicles' root is culled.
    CClientSignals m_oSignals{nullptr};
    std::vector<std::string> m_vecRegistered;
    RegSlot(RegisterCullableNode) m_oRegister;
    IRC2_CWorld::LoadSceneFunction m_pfnSavedLoader = nullptr;
};

// A camera at (0, -10, 1) looking along +y, 90 degrees wide, 4:3.
NiCamera *fn_poMakeCamera()
{
    NiCamera *poCamera = new NiCamera;
    // At near distance 1 the half width is 1, which gives 45 degrees to either side, and the half
    // height 0.75 gives 4:3. Ten units ahead, at y 0, the view therefore spans x from -10 to 10;
    // the expected values below rest on this.
    poCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.0f, 1000.0f));
    poCamera->SetTranslate(NiPoint3(0, -10, 1));
    // The translation reaches the world transform only through Update, so it runs before aiming at
    // a world point, and once more afterwards so that the new rotation counts too.
    poCamera->Update(0.0f);
    poCamera->AimAtWorldPoint(NiPoint3(0, 0, 1), NiPoint3(0, 0, 1));
    poCamera->Update(0.0f);
    return poCamera;
}
} // namespace

TEST_F(WorldTest, RootsAreAnnouncedAndMissingMarkersStayEmpty)
{
    CLogCapture oLog;
    m_oSignals.m_mapOptions[16] = 1.0f;
    IRC2_CWorld oWorld(1);
    NiTriShapePtr spQuad = fn_poMakeQuad();
    // Both buffers are made before m_fn_vInit, because the checks below expect init to hang the
    // wheel shape under the wheel root and to announce the shadow shape.
    oWorld.m_fn_vCreateWheelBuffer(12, 4, spQuad, "");
    oWorld.m_fn_vCreateShadowBuffer(20, spQuad, "");
    oWorld.m_fn_vInit(nullptr, nullptr, 0, 0, 0, 0);
    // Pins the order of the announcements as well as their content. The wheel buffer has no entry
    // of its own, being covered by its root, while the shadow buffer is announced by its shape's
    // name.
    EXPECT_EQ(m_vecRegistered, (std::vector<std::string>{"4 wheelroot 1 76", "5 glassesroot 1 76", "3 cyclistroot 1 72",
                                                          "7 selectionroot 1 74", "8 vehiclesroot 1 75",
                                                          "10 " + std::string(oWorld.m_poShadowBuffer->m_fn_poGetShape()->GetName()) +
                                                              " 1 76"}));
    // The world root comes out of init culled; whoever wants to see or pick something has to show
    // it first.
    EXPECT_TRUE(oWorld.m_fn_spGetWorldRootNode()->GetAppCulled());
    EXPECT_EQ(oWorld.m_fn_spGetWheelRoot()->GetAt(0), oWorld.m_mapWheelBuffers[12]->m_fn_poGetShape());
    EXPECT_EQ(oWorld.m_fn_spGetRoadTagsRoot()->GetParent(), oWorld.m_fn_spGetWorldRootNode());
    // A marker whose scene fails to load still exists as a node, just without a child, so callers
    // get a valid pointer for all three.
    EXPECT_EQ(oWorld.m_fn_poGetMarker(0)->GetChildCount(), 1u);
    EXPECT_EQ(oWorld.m_fn_poGetMarker(1)->GetChildCount(), 0u);
    EXPECT_EQ(oWorld.m_fn_poGetMarker(2)->GetChildCount(), 1u);
    EXPECT_TRUE(oLog.Has("could not load './ZV_Meshes/Selection/NotSelected.nif'"));
    // The loader names its scene by the file path, so the name "manche" must have been given by
    // the world.
    EXPECT_STREQ(oWorld.m_fn_spGetWindSock()->GetAt(0)->GetName(), "manche");
    EXPECT_FALSE(oWorld.m_fn_spGetVehiclesRoot()->GetAppCulled());
    EXPECT_TRUE(oLog.Has("Vehicles loaded in level : option = on\n"));
}

TEST_F(WorldTest, VehiclesAreCulledByTheOptionAndInTimeTrials)
{
    // The vehicles show only with the option on and mode 1; modes 2 and 3 cull them even though
    // the option is on.
    struct
    {
        f32x m_fOption;
        i32x m_iMode;
        bool m_bCulled;
    } a_oCases[] = {{1.0f, 1, false}, {0.0f, 1, true}, {1.0f, 2, true}, {1.0f, 3, true}};
    for (const auto &roCase : a_oCases)
    {
        m_oSignals.m_mapOptions[16] = roCase.m_fOption;
        // The world dies at the end of each pass, which frees the single instance for the next
        // case.
        IRC2_CWorld oWorld(roCase.m_iMode);
        oWorld.m_fn_vInit(nullptr, nullptr, 0, 0, 0, 0);
        EXPECT_EQ(oWorld.m_fn_spGetVehiclesRoot()->GetAppCulled(), roCase.m_bCulled);
    }
}

TEST_F(WorldTest, OneWorldAtATime)
{
    CLogCapture oLog;
    auto poFirst = std::make_unique<IRC2_CWorld>(1);
    EXPECT_EQ(IRC2_CWorld::s_poWorldInstance, poFirst.get());
    {
        // The second world logs the clash and leaves the instance pointer alone. Its destructor
        // must leave it alone too, or the first world would become unreachable; only the end of
        // the first one clears the pointer.
        IRC2_CWorld oSecond(1);
        EXPECT_TRUE(oLog.Has("IRC2_CWorld already instancied"));
        EXPECT_EQ(IRC2_CWorld::s_poWorldInstance, poFirst.get());
    }
    EXPECT_EQ(IRC2_CWorld::s_poWorldInstance, poFirst.get());
    poFirst.reset();
    EXPECT_EQ(IRC2_CWorld::s_poWorldInstance, nullptr);
}

TEST_F(WorldTest, RiderNodesAreMadeOnceAndGlowWhenPicked)
{
    IRC2_CWorld oWorld(1);
    oWorld.m_fn_vInit(nullptr, nullptr, 0, 0, 0, 0);
    NiTexturePtr spJersey = NiSourceTexture::Create("jersey.tga");
    // The last argument is the race index, 12 for oA: it gives the node its name "cyclist12" and
    // its slot in the rider root.
    IRC2_CCyclist oA(0, 10, 12), oB(0, 11, 3), oNoJersey(0, 12, 4);
    oA.m_poJerseyTexture = spJersey;
    oB.m_poJerseyTexture = spJersey;
    NiAVObject *poShape = oWorld.m_fn_spGetCyclistNode(&oA);
    ASSERT_NE(poShape, nullptr);
    // The first call builds the node and later calls return the same one, so it can be asked for
    // repeatedly.
    EXPECT_EQ(oWorld.m_fn_spGetCyclistNode(&oA), poShape);
    EXPECT_STREQ(poShape->GetName(), "cycliste_node");
    NiNode *poNode = poShape->GetParent();
    EXPECT_STREQ(poNode->GetName(), "cyclist12");
    EXPECT_EQ(oWorld.m_fn_spGetCyclistRoot()->GetAt(12), poNode);
    // No LOD: the rider has no shape but a node.
    EXPECT_EQ(static_cast<NiNode *>(poShape)->GetChildCount(), 0u);
    // The rider's parts are cut out by alpha testing at 128 without blending. The comparison with
    // rider 3 below shows that one property object is shared, so changing it for one rider changes
    // it for the others.
    NiAlphaProperty *poAlpha = static_cast<NiAlphaProperty *>(poNode->GetProperty(NiProperty::ALPHA));
    ASSERT_NE(poAlpha, nullptr);
    EXPECT_TRUE(poAlpha->GetAlphaTesting());
    EXPECT_FALSE(poAlpha->GetAlphaBlending());
    EXPECT_EQ(poAlpha->GetTestRef(), 128);
    oWorld.m_fn_spGetCyclistNode(&oB);
    EXPECT_EQ(oWorld.m_fn_spGetCyclistRoot()->GetAt(3)->GetProperty(NiProperty::ALPHA), poAlpha);
    // Without a jersey texture the rider gets no texturing property at all, so code reading the
    // glow map has to allow for null.
    oWorld.m_fn_spGetCyclistNode(&oNoJersey);
    EXPECT_EQ(oWorld.m_fn_spGetCyclistRoot()->GetAt(4)->GetProperty(NiProperty::TEXTURING), nullptr);

    // Asks for the node again before reading the glow, because that call is what brings the glow
    // in line with m_iPickedCyclist. Both riders passed in have a jersey; without one the property
    // would be null here.
    auto fn_poGlow = [&](IRC2_CCyclist &_roCyclist) {
        oWorld.m_fn_spGetCyclistNode(&_roCyclist);
        NiNode *poRiderNode = static_cast<NiNode *>(oWorld.m_fn_spGetCyclistRoot()->GetAt(ui32x(_roCyclist.m_fn_iGetRaceIndex())));
        return static_cast<NiTexturingProperty *>(poRiderNode->GetProperty(NiProperty::TEXTURING))->GetGlowMap()->GetTexture();
    };
    EXPECT_EQ(fn_poGlow(oA), nullptr);
    // The pick is matched by race index. The picked rider glows with his own jersey texture, and
    // moving the pick from 12 to 3 takes the glow off the first rider when his node is next asked
    // for.
    oWorld.m_iPickedCyclist = 12;
    EXPECT_EQ(fn_poGlow(oA), spJersey);
    EXPECT_EQ(fn_poGlow(oB), nullptr);
    oWorld.m_iPickedCyclist = 3;
    EXPECT_EQ(fn_poGlow(oA), nullptr);
    EXPECT_EQ(fn_poGlow(oB), spJersey);
}

TEST_F(WorldTest, PickingGoesThroughRiderGeometryOnly)
{
    IRC2_CWorld oWorld(1);
    oWorld.m_fn_vInit(nullptr, nullptr, 0, 0, 0, 0);
    IRC2_CCyclist oNear(0, 10, 7), oFar(0, 11, 2);
    oWorld.m_fn_spGetCyclistNode(&oNear);
    oWorld.m_fn_spGetCyclistNode(&oFar);
    // Glasses-like geometry under each rider node: the near one at y 0, the far one at y 5.
    NiNode *poNear = static_cast<NiNode *>(oWorld.m_fn_spGetCyclistRoot()->GetAt(7));
    NiNode *poFar = static_cast<NiNode *>(oWorld.m_fn_spGetCyclistRoot()->GetAt(2));
    NiTriShape *poGlasses = fn_poMakeQuad(1.0f);
    // The quarter turn about x stands the flat quad upright, across the path of a ray along y.
    // After its translation the near quad spans x -0.5 to 0.5 and z 0.5 to 1.5, the far one x 1.5
    // to 2.5.
    NiMatrix3 oStand;
    oStand.MakeXRotation(-3.14159265f / 2);
    poGlasses->SetRotate(oStand);
    poGlasses->SetTranslate(NiPoint3(-0.5f, 0, 0.5f));
    poNear->AttachChild(poGlasses);
    NiTriShape *poFarGlasses = fn_poMakeQuad(1.0f);
    poFarGlasses->SetRotate(oStand);
    poFarGlasses->SetTranslate(NiPoint3(1.5f, 5, 0.5f));
    poFar->AttachChild(poFarGlasses);
    // A buffer outside the rider root right in front of the camera.
    NiTriShapePtr spWheel = fn_poMakeQuad(4.0f);
    oWorld.m_fn_vCreateWheelBuffer(1, 1, spWheel, "");
    oWorld.m_fn_spGetWheelRoot()->AttachChild(oWorld.m_mapWheelBuffers[1]->m_fn_poGetShape());
    // Init left the root culled, so it is shown here, and Update then carries the new translations
    // and rotations into world space before any ray is cast.
    oWorld.m_fn_spGetWorldRootNode()->SetAppCulled(false);
    oWorld.m_fn_spGetWorldRootNode()->Update(0.0f);
    const NiPoint3 oAlongY(0, 1, 0);
    // The result is the race index, 7 and not the 10 that precedes it in the constructor, and -1
    // when no rider is hit. The ray at x 2 passes beside the near quad and reaches the far one.
    EXPECT_EQ(oWorld.m_fn_iPickRay(NiPoint3(0, -10, 1), oAlongY), 7);
    EXPECT_EQ(oWorld.m_fn_iPickRay(NiPoint3(2, -10, 1), oAlongY), 2);
    EXPECT_EQ(oWorld.m_fn_iPickRay(NiPoint3(-5, -10, 1), oAlongY), -1);
    // Through the camera: the middle of the screen is the near rider.
    NiPointer<NiCamera> spCamera = fn_poMakeCamera();
    // The screen is 1024 by 768, so its middle gives the same ray as the first one above. The
    // corner at (5, 5) looks toward x -9.9 at y 0, clear of both riders.
    EXPECT_EQ(oWorld.m_fn_iPickCyclist(spCamera, 512.0f, 384.0f), 7);
    EXPECT_EQ(oWorld.m_fn_iPickCyclist(spCamera, 5.0f, 5.0f), -1);
}

TEST_F(WorldTest, ScreenRectanglesAndVisibility)
{
    NiPointer<NiCamera> spCamera = fn_poMakeCamera();
    // The centre projects to (512, 384). The right point lies 5 across at distance 10, half of the
    // half width, so it lands at x 768. The last point is 10 units behind the camera and must be
    // refused even by the full screen.
    const NiPoint3 oCentre(0, 0, 1), oRight(5, 0, 1), oBehind(0, -20, 1);
    struct
    {
        NiPoint3 m_oPoint;
        f32x m_fLeft, m_fTop, m_fRight, m_fBottom;
        bool m_bIn;
    } a_oCases[] = {
        {oCentre, 500, 370, 520, 400, true},  {oCentre, 0, 0, 400, 768, false}, {oRight, 512, 0, 1024, 768, true},
        {oRight, 0, 0, 511, 768, false},      {oBehind, 0, 0, 1024, 768, false},
    };
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(IRC2_CWorld::s_fn_bIsInScreenRect(spCamera, roCase.m_oPoint, roCase.m_fLeft, roCase.m_fTop, roCase.m_fRight,
                                                    roCase.m_fBottom),
                  roCase.m_bIn);
    NiMatrix3 oIdentity;
    oIdentity.MakeIdentity();
    EXPECT_TRUE(IRC2_CWorld::s_fn_bIsCyclistVisible(spCamera, oIdentity, oCentre, 0, 1.5f, 1.0f, 1.5f));
    // Just outside the left edge: its right end still shows.
    EXPECT_TRUE(IRC2_CWorld::s_fn_bIsCyclistVisible(spCamera, oIdentity, NiPoint3(-10.5f, 0, 1), 0, 1.5f, 1.0f, 1.5f));
    // The left edge is at x -10 here, so -30 is 20 units outside, far more than the extents passed
    // in can bridge.
    EXPECT_FALSE(IRC2_CWorld::s_fn_bIsCyclistVisible(spCamera, oIdentity, NiPoint3(-30, 0, 1), 0, 1.5f, 1.0f, 1.5f));
    // The last row makes w equal to z. Point (1, 2, 4) becomes (2, 4, 4) with w 4, and flag 1
    // divides it to (0.5, 1, 1). With flag 0 the result stays undivided, which is why z 0, and so
    // w 0, still gives (2, 4, 0).
    const f32x a16_fProjection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    NiPoint3 oOut;
    IRC2_CWorld::s_fn_vTransformPoint(a16_fProjection, NiPoint3(1, 2, 4), oOut, 1);
    fn_vExpectNear(oOut, NiPoint3(0.5f, 1.0f, 1.0f));
    IRC2_CWorld::s_fn_vTransformPoint(a16_fProjection, NiPoint3(1, 2, 0), oOut, 0);
    fn_vExpectNear(oOut, NiPoint3(2, 4, 0));
}

TEST_F(WorldTest, WheelsFollowTheDetailClass)
{
    IRC2_CWorld oWorld(1);
    NiTriShapePtr spWheel = fn_poMakeQuad();
    oWorld.m_fn_vCreateWheelBuffer(5, 2, spWheel, "");
    oWorld.m_fn_vCreateWheelBuffer(6, 2, spWheel, "");
    IRC2_CCyclist oRider(0, 1, 0);
    oRider.m_iFrontWheelKey = 5;
    oRider.m_iRearWheelKey = 6;
    // A quarter turn makes spinning visible in the corner's height: in class 0 the corner (0, 1,
    // 0) turns to y 0 and ends at 1.0 after the front offset, while in class 1 it is not turned
    // and ends at 2.0. Classes 2 and 4 get no wheels.
    oRider.m_fWheelAngle = 3.14159265f / 2;
    NiTransform oFront, oRear;
    oFront.m_Translate = NiPoint3(0, 1, 0);
    oRear.m_Translate = NiPoint3(0, -1, 0);
    struct
    {
        i32x m_iClass;
        i32x m_iCopies;
        f32x m_fY; // where the quad's corner (0, 1, 0) of the front wheel goes
    } a_oCases[] = {{0, 1, 1.0f}, {1, 1, 2.0f}, {2, 0, 0.0f}, {4, 0, 0.0f}};
    for (const auto &roCase : a_oCases)
    {
        // Reset drops the copies of the previous case, append adds the new ones, and commit has to
        // come before the vertices are read.
        oWorld.m_fn_vResetBuffers(oWorld.m_mapWheelBuffers);
        oRider.m_iDetailClass = roCase.m_iClass;
        oWorld.m_fn_vAppendWheels(&oRider, oFront, oRear);
        oWorld.m_fn_vCommitBuffers(oWorld.m_mapWheelBuffers, 0.0f);
        EXPECT_EQ(oWorld.m_mapWheelBuffers[5]->m_fn_iGetNumCopies(), roCase.m_iCopies) << roCase.m_iClass;
        EXPECT_EQ(oWorld.m_mapWheelBuffers[6]->m_fn_iGetNumCopies(), roCase.m_iCopies) << roCase.m_iClass;
        if (roCase.m_iCopies)
        {
            EXPECT_NEAR(oWorld.m_mapWheelBuffers[5]->m_fn_poGetData()->GetVertices()[3].y, roCase.m_fY, 1e-4f) << roCase.m_iClass;
        }
    }
    // A key without a buffer is skipped.
    oRider.m_iDetailClass = 1;
    oRider.m_iFrontWheelKey = 99;
    oWorld.m_fn_vResetBuffers(oWorld.m_mapWheelBuffers);
    oWorld.m_fn_vAppendWheels(&oRider, oFront, oRear);
    // A missing front buffer does not stop the rear wheel. The counts are read without a commit,
    // so appending alone moves them.
    EXPECT_EQ(oWorld.m_mapWheelBuffers[5]->m_fn_iGetNumCopies(), 0);
    EXPECT_EQ(oWorld.m_mapWheelBuffers[6]->m_fn_iGetNumCopies(), 1);
}

// Separate fixture for the tests that need a real route, which it builds from a stage through Day.
class WorldPlacement : public IRC_Test::CTest
{
};

TEST_F(WorldPlacement, PointsLieBetweenTheBorderCurves)
{
    auto poDay = Day(fn_roStageOfType(1));
    // The route stays owned by poDay. The world is declared later and so destroyed earlier, and
    // never outlives the spline it was given.
    CSpline *poSpline = poDay->m_oRoute.get();
    IRC2_CWorld oWorld(1);
    oWorld.m_fn_vInit(poSpline, nullptr, 0, 0, 0, 0);
    NiPoint3 oRight, oLeft, oPoint, oDirection;
    struct
    {
        // m_fAt is the distance at which the border curves are expected to be read: 0.5 and -3 are
        // raised to 1, while 300 is used as it is.
        f32x m_fDistance, m_fFraction, m_fAt;
    } a_oCases[] = {{0.5f, 0.0f, 1.0f}, {0.5f, 1.0f, 1.0f}, {-3.0f, 0.5f, 1.0f}, {300.0f, 0.0f, 300.0f}, {300.0f, 1.0f, 300.0f},
                    {300.0f, 0.25f, 300.0f}};
    for (const auto &roCase : a_oCases)
    {
        poSpline->fnGetPositions(roCase.m_fAt, &oRight, &oLeft);
        IRC2_CWorld::s_fn_vGetSplinePoint(roCase.m_fDistance, roCase.m_fFraction, oPoint, &oDirection);
        // Fraction 0 is the right border and 1 the left; 0.25 lies a quarter of the way across
        // from the right.
        fn_vExpectNear(oPoint, oRight + (oLeft - oRight) * roCase.m_fFraction);
        // The direction is only roughly of unit length, hence the wide tolerance here and the
        // Unitize before it is compared with a rotation below.
        EXPECT_NEAR(std::sqrt(oDirection.SqrLength()), 1.0f, 0.05f);
    }
    // The transform puts the model's forward axis along the road, raised by the height.
    NiPoint3 oPosition;
    NiMatrix3 oRotation;
    IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPosition, oRotation, 300.0f, 0.5f, 2.0f, 0.0f);
    IRC2_CWorld::s_fn_vGetSplinePoint(300.0f, 0.5f, oPoint, &oDirection);
    fn_vExpectNear(oPosition, oPoint + NiPoint3(0, 0, 2.0f));
    oDirection.Unitize();
    fn_vExpectNear(oRotation * NiPoint3(0, 1, 0), oDirection, 1e-3f);
    // Markers placed right after their rider reuse its heading.
    NiMatrix3 oMarker;
    // The final 1 asks for the heading of the previous call: the distance is 10, yet the axis
    // still matches the direction at 300. The heading is kept between calls, so the order of these
    // two matters. The first argument, 2, scales the matrix, so the axis has length 2.
    IRC2_CWorld::s_fn_vGetSplineTransform(2.0f, oPosition, oMarker, 10.0f, 0.5f, 0.0f, 0.0f, 1);
    fn_vExpectNear(oMarker * NiPoint3(0, 1, 0), oDirection * 2.0f, 1e-3f);
    // The object lives on, but after the release the call that gave a road point at 300 writes (0,
    // 0, 0).
    oWorld.m_fn_vRelease();
    // Without a world's route the point is the origin.
    IRC2_CWorld::s_fn_vGetSplinePoint(300.0f, 0.5f, oPoint);
    fn_vExpectNear(oPoint, NiPoint3(0, 0, 0));
}
