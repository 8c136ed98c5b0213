// Cameras: world axes, culling planes and the world-to-clip matrix against values worked out
// by hand, aiming, projection, picking rays, and the order of one frame's drawing calls.
#include "TestScene.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include <cmath>

namespace
{
// Compares the normal and the constant separately, the constant with an absolute tolerance of
// 1e-4. A plane holds the points where normal * point equals the constant, so the same plane
// written with the opposite signs does not match.
bool fn_bPlaneNear(const NiPlane &_rkPlane, const NiPoint3 &_rkNormal, f32x _fConstant)
{
    return NearlyEqual(_rkPlane.m_kNormal, _rkNormal) && std::fabs(_rkPlane.m_fConstant - _fConstant) < 1e-4f;
}

// Takes its argument by value, because Unitize works in place; the expected normals can then be
// written inside an initializer.
NiPoint3 fn_kUnit(NiPoint3 _k)
{
    _k.Unitize();
    return _k;
}
} // namespace

// The expected numbers come from the default view volume: near 1, far 2 and half-width and
// half-height 0.5 at distance 1. The camera looks along x with y up and z to the right.
TEST_F(SceneTest, DefaultCameraLooksAlongXWithPlanesAndMatrixWorkedOutByHand)
{
    NiCameraPtr spCamera = new NiCamera;
    EXPECT_EQ(spCamera->GetWorldDirection(), NiPoint3::UNIT_X);
    EXPECT_EQ(spCamera->GetWorldUpVector(), NiPoint3::UNIT_Y);
    EXPECT_EQ(spCamera->GetWorldRightVector(), NiPoint3::UNIT_Z);
    EXPECT_EQ(spCamera->GetActivePlaneMask(), NiCamera::ALL_PLANES);
    EXPECT_EQ(spCamera->GetLODAdjust(), 1.0f);

    f32x fX = 0, fY = 0;
    // The point lies at distance 2, right on the far plane, and still projects. Being on the view
    // axis it lands in the middle, (0.5, 0.5).
    ASSERT_TRUE(spCamera->WorldToScreenPoint(NiPoint3(2, 0, 0), fX, fY));
    EXPECT_FLOAT_EQ(fX, 0.5f);
    EXPECT_FLOAT_EQ(fY, 0.5f);

    // Moved to (10, 0, 0): the planes follow. The normals point into the frustum.
    spCamera->SetTranslate(NiPoint3(10, 0, 0));
    spCamera->Update(0.0f);
    // The near plane sits at x = 10 + 1 and the far plane at x = 10 + 2; the far normal points
    // back, so its constant is -12. The four side planes pass through the camera at (10, 0, 0), so
    // each constant is 10 times the normal's x: 10 * 0.5 / sqrt(1.25), about 4.47.
    struct PlaneCase
    {
        ui32x m_uiPlane;
        NiPoint3 m_kNormal;
        f32x m_fConstant;
    } akPlanes[] = {
        {NiCamera::NEAR_PLANE, NiPoint3(1, 0, 0), 11.0f},
        {NiCamera::FAR_PLANE, NiPoint3(-1, 0, 0), -12.0f},
        {NiCamera::LEFT_PLANE, fn_kUnit(NiPoint3(0.5f, 0, 1)), 10.0f * 0.5f / std::sqrt(1.25f)},
        {NiCamera::RIGHT_PLANE, fn_kUnit(NiPoint3(0.5f, 0, -1)), 10.0f * 0.5f / std::sqrt(1.25f)},
        {NiCamera::TOP_PLANE, fn_kUnit(NiPoint3(0.5f, -1, 0)), 10.0f * 0.5f / std::sqrt(1.25f)},
        {NiCamera::BOTTOM_PLANE, fn_kUnit(NiPoint3(0.5f, 1, 0)), 10.0f * 0.5f / std::sqrt(1.25f)},
    };
    for (const PlaneCase &rk : akPlanes)
        EXPECT_TRUE(fn_bPlaneNear(spCamera->GetWorldPlane(rk.m_uiPlane), rk.m_kNormal, rk.m_fConstant)) << rk.m_uiPlane;

    // Projection: a point 1.5 along the view, 0.3 right and 0.6 up, lands at
    // x' = 0.3 / 1.5 / 0.5, y' = 0.6 / 1.5 / 0.5 in clip space.
    ASSERT_TRUE(spCamera->WorldToScreenPoint(NiPoint3(11.5f, 0.6f, 0.3f), fX, fY));
    // Screen values run from 0 to 1 where clip values run from -1 to 1. Clip 0.4 becomes 0.7 and
    // clip 0.8 becomes 0.9, so y grows upwards.
    EXPECT_NEAR(fX, 0.5f + 0.5f * 0.4f, 1e-5f);
    EXPECT_NEAR(fY, 0.5f + 0.5f * 0.8f, 1e-5f);
    // Depth row: N at the near plane maps to 0, F at the far plane to F.
    const f32x(*pkM)[4] = spCamera->GetWorldToCameraMatrix();
    // Multiplies one matrix row with the point, taking 1 as the fourth coordinate, without the
    // division by w. This lets the depth row and the w row be checked apart.
    auto fn_fRow = [&](ui32x _uiRow, const NiPoint3 &_rkP) {
        return pkM[_uiRow][0] * _rkP.x + pkM[_uiRow][1] * _rkP.y + pkM[_uiRow][2] * _rkP.z + pkM[_uiRow][3];
    };
    EXPECT_NEAR(fn_fRow(2, NiPoint3(11, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(fn_fRow(2, NiPoint3(12, 0, 0)), 2.0f, 1e-5f);
    // Row 3 gives w, the distance along the view: 12 - 10 = 2. Divided by it, the depth row gives
    // 0 at the near plane and 2 / 2 = 1 at the far plane.
    EXPECT_NEAR(fn_fRow(3, NiPoint3(12, 0, 0)), 2.0f, 1e-5f);
}

// Without perspective the side planes are parallel to the view and do not pass through the camera.
// From z = 3 the volume reaches from z = 1 to z = 5 and from y = -1 to y = 1, which gives the
// constants 1, -5, -1 and -1.
TEST_F(SceneTest, OrthographicCameraPlanesMatrixAndRays)
{
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetViewVolume(NiFrustum(-2, 2, 1, -1, 1, 10, true));
    spCamera->SetTranslate(NiPoint3(0, 0, 3));
    spCamera->Update(0.0f);
    EXPECT_TRUE(fn_bPlaneNear(spCamera->GetWorldPlane(NiCamera::LEFT_PLANE), NiPoint3(0, 0, 1), 1.0f));
    EXPECT_TRUE(fn_bPlaneNear(spCamera->GetWorldPlane(NiCamera::RIGHT_PLANE), NiPoint3(0, 0, -1), -5.0f));
    EXPECT_TRUE(fn_bPlaneNear(spCamera->GetWorldPlane(NiCamera::TOP_PLANE), NiPoint3(0, -1, 0), -1.0f));
    EXPECT_TRUE(fn_bPlaneNear(spCamera->GetWorldPlane(NiCamera::BOTTOM_PLANE), NiPoint3(0, 1, 0), -1.0f));

    // x' = 2/4 * 1, y' = 2/2 * 0.5, whatever the distance.
    f32x fX = 0, fY = 0;
    // Two distances inside the range 1 to 10 must give the same screen point, since nothing is
    // divided by the distance. The point is 1 to the right of the camera out of 2, clip 0.5, and
    // 0.5 up out of 1, also clip 0.5; both become 0.75.
    for (f32x fDistance : {2.0f, 9.0f})
    {
        ASSERT_TRUE(spCamera->WorldToScreenPoint(NiPoint3(fDistance, 0.5f, 4.0f), fX, fY));
        EXPECT_NEAR(fX, 0.75f, 1e-5f);
        EXPECT_NEAR(fY, 0.75f, 1e-5f);
    }
    const f32x(*pkM)[4] = spCamera->GetWorldToCameraMatrix();
    // At the far distance 10 the depth row alone gives 1; here w does not carry the distance as it
    // does for a perspective camera.
    EXPECT_NEAR(pkM[2][0] * 10.0f + pkM[2][3], 1.0f, 1e-5f);

    NiPoint3 kOrigin, kDirection;
    // In an orthographic view the point moves the ray's origin and not its direction: 1 to the
    // right takes z from 3 to 4, and -0.5 is the height.
    ASSERT_TRUE(spCamera->FrustumPointToRay(1.0f, -0.5f, kOrigin, kDirection));
    EXPECT_TRUE(NearlyEqual(kDirection, NiPoint3::UNIT_X));
    EXPECT_TRUE(NearlyEqual(kOrigin, NiPoint3(0, -0.5f, 4.0f)));
}

// A point at distance 0 or less must be refused before the division by w. The other two points are
// in front, but at distance 2 the frustum reaches just 1 to each side, so an offset of 1.5 is
// outside.
TEST_F(SceneTest, PointsBehindOrOutsideDoNotProject)
{
    NiCameraPtr spCamera = new NiCamera;
    f32x fX = -7, fY = -7;
    struct Case
    {
        const char *m_pcWhat;
        NiPoint3 m_kPoint;
    } akCases[] = {
        {"behind", NiPoint3(-2, 0, 0)},
        {"at the camera", NiPoint3(0, 0.5f, 0)},
        {"right of the frustum", NiPoint3(2, 0, 1.5f)},
        {"above the frustum", NiPoint3(2, 1.5f, 0)},
    };
    for (const Case &rk : akCases)
        EXPECT_FALSE(spCamera->WorldToScreenPoint(rk.m_kPoint, fX, fY)) << rk.m_pcWhat;
}

TEST_F(SceneTest, AimAtWorldPointTurnsTheCameraOrRefuses)
{
    NiCameraPtr spCamera = new NiCamera;
    // An up vector along the view leaves no direction for the camera's up axis, and a target at
    // the camera's own position leaves no view direction. Both are refused, and the rotation must
    // remain untouched.
    EXPECT_FALSE(spCamera->AimAtWorldPoint(NiPoint3(5, 0, 0), NiPoint3(1, 0, 0))) << "up along the view";
    EXPECT_FALSE(spCamera->AimAtWorldPoint(NiPoint3(0, 0, 0), NiPoint3(0, 1, 0))) << "the point is the camera";
    EXPECT_EQ(spCamera->GetRotate(), NiMatrix3::IDENTITY);

    // The world axes are read without an Update in between, so a successful call must refresh them
    // itself. Right is view cross up: z cross y gives (-1, 0, 0).
    ASSERT_TRUE(spCamera->AimAtWorldPoint(NiPoint3(0, 0, 5), NiPoint3(0, 1, 0)));
    EXPECT_TRUE(NearlyEqual(spCamera->GetWorldDirection(), NiPoint3::UNIT_Z));
    EXPECT_TRUE(NearlyEqual(spCamera->GetWorldUpVector(), NiPoint3::UNIT_Y));
    EXPECT_TRUE(NearlyEqual(spCamera->GetWorldRightVector(), NiPoint3(-1, 0, 0)));

    // Under a turned parent the local rotation undoes the parent's.
    NiNodePtr spParent = new NiNode;
    NiMatrix3 kTurn;
    kTurn.MakeYRotation(0.7f);
    spParent->SetRotate(kTurn);
    NiCameraPtr spChild = new NiCamera;
    spParent->AttachChild(spChild);
    spParent->Update(0.0f);
    // The target is given in world space, so the stored local rotation has to cancel the parent's
    // turn of 0.7 radians. Writing the world rotation straight into the child would leave its view
    // turned by that angle.
    ASSERT_TRUE(spChild->AimAtWorldPoint(NiPoint3(0, 0, 5), NiPoint3(0, 1, 0)));
    EXPECT_TRUE(NearlyEqual(spChild->GetWorldDirection(), NiPoint3::UNIT_Z));
}

TEST_F(SceneTest, WindowRaysGoThroughTheFrustum)
{
    RecordingRenderer kRenderer;
    NiCameraPtr spCamera = new NiCamera;
    NiPoint3 kOrigin, kDirection;
    EXPECT_FALSE(spCamera->WindowToWorldRay(0, 0, kOrigin, kDirection)) << "no renderer";
    spCamera->SetRenderer(&kRenderer);
    // The renderer lives on the stack but is reference counted. This extra reference keeps the
    // count above zero when the camera lets go of it, so the count never triggers a delete of a
    // stack object.
    kRenderer.AddReference();

    // The top-left pixel of a full-window port is the frustum's left-top corner.
    ASSERT_TRUE(spCamera->WindowToWorldRay(0, 0, kOrigin, kDirection));
    EXPECT_TRUE(NearlyEqual(kOrigin, NiPoint3::ZERO));
    // From the camera the corner lies 0.5 up and 0.5 to the left at distance 1, and left is -z.
    // The result has unit length.
    EXPECT_TRUE(NearlyEqual(kDirection, fn_kUnit(NiPoint3(1, 0.5f, -0.5f))));
    // Pixel (400, 300) is the centre of the window and must give the view axis itself.
    ASSERT_TRUE(spCamera->WindowToWorldRay(400, 300, kOrigin, kDirection));
    EXPECT_TRUE(NearlyEqual(kDirection, NiPoint3::UNIT_X));

    // Outside a port that covers only the window's right half.
    spCamera->SetViewPort({0.5f, 1.0f, 1.0f, 0.0f});
    EXPECT_FALSE(spCamera->WindowToWorldRay(100, 300, kOrigin, kDirection));
    // Pixel 700 lay inside the port before; with a window width of 0 there is nothing to divide
    // by, so the call has to refuse.
    kRenderer.SetBackBufferSize(0, 600);
    EXPECT_FALSE(spCamera->WindowToWorldRay(700, 300, kOrigin, kDirection));
    // Lets the camera drop the renderer while the renderer is still alive.
    spCamera->SetRenderer(nullptr);
}

TEST_F(SceneTest, NarrowedFarPlaneLastsUntilTheNextUpdate)
{
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 1000.0f));
    spCamera->Update(0.0f);
    // The planes are copied by value, because a reference into the camera would follow the change
    // and compare equal to itself.
    NiPlane akBefore[NiCamera::MAX_PLANES];
    for (ui32x ui = 0; ui < NiCamera::MAX_PLANES; ui++)
        akBefore[ui] = spCamera->GetWorldPlane(ui);
    // Moves the far plane from distance 1000 to 300 without touching the view volume. The other
    // planes must stay exactly equal, and the next Update derives the far plane from the volume
    // again, which undoes the narrowing.
    spCamera->SetWorldFarPlane(300.0f);
    for (ui32x ui = 0; ui < NiCamera::MAX_PLANES; ui++)
    {
        if (ui == NiCamera::FAR_PLANE)
            EXPECT_TRUE(fn_bPlaneNear(spCamera->GetWorldPlane(ui), NiPoint3(-1, 0, 0), -300.0f));
        else
            EXPECT_EQ(spCamera->GetWorldPlane(ui), akBefore[ui]) << ui;
    }
    spCamera->Update(0.0f);
    EXPECT_EQ(spCamera->GetWorldPlane(NiCamera::FAR_PLANE), akBefore[NiCamera::FAR_PLANE]);
}

TEST_F(SceneTest, ViewVolumeKeepsTheNearPlaneAwayFromTheCamera)
{
    NiCameraPtr spCamera = new NiCamera;
    NiPointer<NiScreenPolygon> spPolygon = new NiScreenPolygon;
    spCamera->AddScreenPolygon(spPolygon);
    // The expected near values fit the largest of three numbers: the near asked for, 0.1, and the
    // far distance / 10000. So 0.01 with far 100 becomes 0.1, and 0.5 with far 100000 becomes 10,
    // while 1 with far 100 is kept.
    struct Case
    {
        f32x m_fNear, m_fFar, m_fExpectedNear;
    } akCases[] = {{1.0f, 100.0f, 1.0f}, {0.01f, 100.0f, 0.1f}, {0.5f, 100000.0f, 10.0f}};
    for (const Case &rk : akCases)
    {
        // Cleared for each case, so the flag checked below comes from this SetViewVolume call.
        // Setting the volume marks the camera's screen polygons even when the near distance is
        // kept.
        spPolygon->SetChangeFlags(0);
        spCamera->SetViewVolume(NiFrustum(-1, 1, 1, -1, rk.m_fNear, rk.m_fFar));
        EXPECT_FLOAT_EQ(spCamera->GetViewVolume().m_fNear, rk.m_fExpectedNear);
        EXPECT_EQ(spPolygon->GetChangeFlags(), NiScreenPolygon::VERTEX_CHANGED);
    }
}

// ---------------------------------------------------------------------------------------
// One frame

namespace
{
// A camera at the origin with a leaf of radius 1 at distance 10, well inside the range 1 to 100,
// so culling reaches it. The fixture holds the renderer by a raw pointer and counts its own
// reference by hand.
struct FrameFixture
{
    FrameFixture()
    {
        m_pkRenderer = new RecordingRenderer;
        m_pkRenderer->AddReference();
        m_spCamera = new NiCamera;
        m_spCamera->SetViewVolume(NiFrustum(-1, 1, 1, -1, 1, 100));
        m_spCamera->Update(0.0f);
        m_spCamera->SetRenderer(m_pkRenderer);
        m_spLeaf = new TestLeaf(NiBound(NiPoint3::ZERO, 1.0f));
        m_spLeaf->SetTranslate(NiPoint3(10, 0, 0));
        m_spScene = new NiNode;
        m_spScene->AttachChild(m_spLeaf);
        m_spScene->Update(0.0f);
        m_spCamera->SetScene(m_spScene);
        m_spPolygonA = new NiScreenPolygon;
        m_spPolygonB = new NiScreenPolygon;
        m_spTexture = new NiScreenTexture;
        // The texture is added before the polygons, yet the expected logs draw it last: the order
        // goes by kind, and by insertion within a kind.
        m_spCamera->AddScreenTexture(m_spTexture);
        m_spCamera->AddScreenPolygon(m_spPolygonA);
        m_spCamera->AddScreenPolygon(m_spPolygonB);
    }
    ~FrameFixture()
    {
        // The camera goes first, while the renderer it points to is still held. The sorter is then
        // taken off the renderer before the fixture's reference is dropped, since the renderer may
        // be gone after that.
        m_spCamera = nullptr;
        m_pkRenderer->SetSorter(nullptr);
        m_pkRenderer->DropReference();
    }

    RecordingRenderer *m_pkRenderer;
    NiCameraPtr m_spCamera;
    NiPointer<TestLeaf> m_spLeaf;
    NiNodePtr m_spScene;
    NiPointer<NiScreenPolygon> m_spPolygonA, m_spPolygonB;
    NiPointer<NiScreenTexture> m_spTexture;
};

typedef std::vector<RecordingRenderer::Call> CallLog;
} // namespace

TEST_F(SceneTest, ClickDrawsTheSceneThenPolygonsThenTextures)
{
    FrameFixture kFrame;
    NiCamera *pkCamera = kFrame.m_spCamera;
    // The log compares object addresses, so SetCameraData must be handed the camera's own view
    // volume and not a copy with equal values.
    const NiFrustum *pkFrustum = &pkCamera->GetViewVolume();
    NiAccumulatorPtr spSorter = new TestLoggingAccumulator(kFrame.m_pkRenderer);

    // A sorter that is busy still logs the BeginAccumulation it refuses, but no EndAccumulation
    // follows, and the leaf is visited all the same. A scene of radius 0 is skipped before the
    // sorter is started, which gives 0 visits, while the frame and its overlays still run.
    struct Case
    {
        const char *m_pcWhat;
        bool m_bSorter;
        bool m_bSorterBusy;
        f32x m_fSceneRadius;
        CallLog m_kExpected;
        ui32x m_uiVisits;
    } akCases[] = {
        {"without a sorter", false, false, 1.0f,
         {{"SetCameraData", pkFrustum}, {"BeginFrame", nullptr}, {"RenderScreenPolygon", kFrame.m_spPolygonA},
          {"RenderScreenPolygon", kFrame.m_spPolygonB}, {"RenderScreenTexture", kFrame.m_spTexture}, {"EndFrame", nullptr}},
         1},
        {"with a sorter", true, false, 1.0f,
         {{"SetCameraData", pkFrustum}, {"BeginFrame", nullptr}, {"BeginAccumulation", pkCamera}, {"EndAccumulation", pkCamera},
          {"RenderScreenPolygon", kFrame.m_spPolygonA}, {"RenderScreenPolygon", kFrame.m_spPolygonB},
          {"RenderScreenTexture", kFrame.m_spTexture}, {"EndFrame", nullptr}},
         1},
        {"with a sorter busy with another frame", true, true, 1.0f,
         {{"SetCameraData", pkFrustum}, {"BeginFrame", nullptr}, {"BeginAccumulation", pkCamera},
          {"RenderScreenPolygon", kFrame.m_spPolygonA}, {"RenderScreenPolygon", kFrame.m_spPolygonB},
          {"RenderScreenTexture", kFrame.m_spTexture}, {"EndFrame", nullptr}},
         1},
        {"a scene of radius 0 draws only the overlays", true, false, 0.0f,
         {{"SetCameraData", pkFrustum}, {"BeginFrame", nullptr}, {"RenderScreenPolygon", kFrame.m_spPolygonA},
          {"RenderScreenPolygon", kFrame.m_spPolygonB}, {"RenderScreenTexture", kFrame.m_spTexture}, {"EndFrame", nullptr}},
         0},
    };
    for (const Case &rk : akCases)
    {
        kFrame.m_pkRenderer->SetSorter(rk.m_bSorter ? spSorter.GetRaw() : nullptr);
        // Starts the sorter ahead of Click to make it busy. This logs a BeginAccumulation of its
        // own, so the log has to be cleared after it.
        if (rk.m_bSorterBusy)
            spSorter->BeginAccumulation(pkCamera);
        kFrame.m_spLeaf->m_kModelBound.SetRadius(rk.m_fSceneRadius);
        // The radius is changed on the leaf's model bound; the update carries it up to the scene's
        // world bound before the camera looks at it.
        kFrame.m_spScene->Update(0.0f);
        kFrame.m_spLeaf->m_uiVisits = 0;
        kFrame.m_pkRenderer->m_kCalls.clear();
        pkCamera->Click();
        EXPECT_EQ(kFrame.m_pkRenderer->m_kCalls, rk.m_kExpected) << rk.m_pcWhat;
        EXPECT_EQ(kFrame.m_spLeaf->m_uiVisits, rk.m_uiVisits) << rk.m_pcWhat;
        // The held sorter is back on the renderer after the frame.
        EXPECT_EQ(kFrame.m_pkRenderer->GetSorter(), rk.m_bSorter ? spSorter.GetRaw() : nullptr) << rk.m_pcWhat;
        // Ends the run started above, so the next case finds the sorter idle.
        if (rk.m_bSorterBusy)
            spSorter->EndAccumulation();
    }

    // Without a renderer nothing happens.
    kFrame.m_pkRenderer->m_kCalls.clear();
    pkCamera->SetRenderer(nullptr);
    pkCamera->Click();
    EXPECT_TRUE(kFrame.m_pkRenderer->m_kCalls.empty());
}

TEST_F(SceneTest, ScreenPolygonsDrawWithTheirOwnPropertyState)
{
    FrameFixture kFrame;
    // A foreign state is made current first, so the check shows that Draw replaces it with the
    // polygon's own. The effect state must be null after the draw.
    NiPropertyState kOther;
    kFrame.m_pkRenderer->SetCurrentPropertyState(&kOther);
    kFrame.m_spPolygonB->Draw(kFrame.m_pkRenderer);
    EXPECT_EQ(kFrame.m_pkRenderer->GetCurrentPropertyState(), kFrame.m_spPolygonB->GetPropertyState());
    EXPECT_EQ(kFrame.m_pkRenderer->GetCurrentEffectState(), nullptr);
    // Takes the polygon's state off the renderer, so nothing set by this draw stays current.
    kFrame.m_pkRenderer->SetCurrentPropertyState(nullptr);

    // Releasing renderer data reaches the camera's overlays.
    kFrame.m_pkRenderer->m_kCalls.clear();
    kFrame.m_spCamera->ReleaseRendererData(kFrame.m_pkRenderer);
    // The camera passes the release on in the same order as it draws: polygons as they were added,
    // then textures.
    CallLog kExpected = {{"PurgeScreenPolygonRendererData", kFrame.m_spPolygonA},
                         {"PurgeScreenPolygonRendererData", kFrame.m_spPolygonB},
                         {"PurgeScreenTextureRendererData", kFrame.m_spTexture}};
    EXPECT_EQ(kFrame.m_pkRenderer->m_kCalls, kExpected);
}
