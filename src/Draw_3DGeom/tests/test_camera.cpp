// The camera man's look-at and copies, the camera's projection, frustum and display list.
#include "Draw_3DGeom/3DCamera.h"
#include "Draw_3DGeom/tests/DrawTestTools.h"
#include "Draw_MultiAPI/tests/support/RecordingDevice.h"
#include <gtest/gtest.h>
#include <cmath>

// Checks the camera classes by small cases whose matrices can be worked out by hand. The camera
// man turns eye, target and up vector into a world matrix and its inverse, the view matrix; the
// camera takes these over and adds a projection. The last test runs the camera's display list
// through a recording device to see the order in which the matrices arrive.
TEST(CameraMan, LookAtBuildsAnOrthonormalFrameAndItsInverse)
{
    Draw3D_CCameraMan o;
    EXPECT_EQ(o.m_oEye.m_fZ, -1.0f);
    EXPECT_EQ(o.m_oGlobalLookUpVector.m_fY, 1.0f);
    EXPECT_NEAR(o.m_fDefaultCotangent, 1.0f / tanf(0.4747296f), 1e-6f);
    EXPECT_EQ(o.m_fFactor, 1.3f);
    o.m_fn_vComputeLookAt();
    // The default eye at z = -1 looks along +z, so the axes are the identity and the last row
    // holds the eye.
    const f32x a_fExpected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1};
    for (i32x i = 0; i < 16; ++i)
        EXPECT_NEAR(o.m_oWorldMatrix.m_a16_fData[i], a_fExpected[i], 1e-6f) << i;
    EXPECT_NEAR(o.m_oViewMatrix(3, 2), 1.0f, 1e-6f) << "the view matrix moves the eye to the origin";

    // Looking along -x gives z = (-1, 0, 0), and up x z = (0, 0, 1) becomes the first row. A
    // swapped cross product would change the sign of element (0, 2).
    o.m_oEye = CVector{10, 5, 0};
    o.m_oTarget = CVector{0, 5, 0};
    o.m_fn_vComputeLookAt();
    CMatrix oProduct;
    CMatrix::Multiply(oProduct, o.m_oWorldMatrix, o.m_oViewMatrix);
    for (i32x r = 0; r < 4; ++r)
        for (i32x c = 0; c < 4; ++c)
            EXPECT_NEAR(oProduct(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
    EXPECT_NEAR(o.m_oWorldMatrix(2, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(o.m_oWorldMatrix(0, 2), 1.0f, 1e-6f) << "x = up x z";

    Draw3D_CCameraMan oCopy;
    oCopy.m_fn_vCopy(&o);
    EXPECT_NEAR(oCopy.m_oEye.m_fX, 10.0f, 1e-6f);
    // The copy's target is one unit ahead of the eye, 10 - 1 = 9, not the original target at 0:
    // the direction survives the copy, the distance does not.
    EXPECT_NEAR(oCopy.m_oTarget.m_fX, 9.0f, 1e-6f);
    EXPECT_NEAR(oCopy.m_oGlobalLookUpVector.m_fY, 1.0f, 1e-6f);
}

TEST(CameraMan, DegenerateVectorsAndBadCopiesAreReported)
{
    // One case for each way the frame can fail: eye equal to target, a zero up vector, and an up
    // vector parallel to the look direction (0, 1, 0).
    struct Case
    {
        CVector eye, target, up;
        const char *text;
    } a_oCases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, "Cannot look at with a null vector ."},
        {{0, 0, -1}, {0, 0, 0}, {0, 0, 0}, "Cannot look up with a null vector ."},
        {{0, -1, 0}, {0, 0, 0}, {0, 1, 0}, "Look up and look at vector are colinear ."},
    };
    for (const Case &c : a_oCases)
    {
        AssertCatcher oCatcher;
        Draw3D_CCameraMan o;
        o.m_oEye = c.eye;
        o.m_oTarget = c.target;
        o.m_oGlobalLookUpVector = c.up;
        o.m_fn_vComputeLookAt();
        EXPECT_TRUE(oCatcher.m_fn_bSaw(c.text)) << c.text;
    }
    AssertCatcher oCatcher;
    Draw3D_CCameraMan o;
    o.m_fn_vCopy(nullptr);
    // Copying from itself is refused just like null, hence two reports.
    o.m_fn_vCopy(&o);
    EXPECT_EQ(oCatcher.m_fn_uiCount("Invalid parameter"), 2u);
}

TEST(CameraMan, SpeedNeedsATimeStepAboveAThousandthButTheEyeIsAlwaysRemembered)
{
    Draw3D_CCameraMan o;
    o.m_oEye = CVector{2, 0, 0};
    // The eye moved from x = 0 to 2 in half a second: 2 / 0.5 = 4.
    o.m_fn_vUpdateSpeed(0.5f);
    EXPECT_NEAR(o.m_oSpeed.m_fX, 4.0f, 1e-6f);
    EXPECT_EQ(o.m_oPreviousEye.m_fX, 2.0f);
    o.m_oEye = CVector{3, 0, 0};
    // A step of exactly 0.001 is too short to divide by, so the speed becomes 0. The eye is
    // remembered all the same, so the next speed does not include this move.
    o.m_fn_vUpdateSpeed(0.001f);
    EXPECT_EQ(o.m_oSpeed.m_fX, 0.0f);
    EXPECT_EQ(o.m_oPreviousEye.m_fX, 3.0f);
}

TEST(Camera, ProjectionScaleAndFrustum)
{
    Draw3D_CCamera o;
    // The cotangent of half of 90 degrees is 1, and the ratio 0.75 scales the y term. Depth uses
    // far / (far - near) = 3 / 2 = 1.5, and the translation is -near times that.
    o.m_fn_vInitProjection(90.0f, 0.75f, 1.0f, 3.0f);
    EXPECT_NEAR(o.m_fCotangent, 1.0f, 1e-6f);
    EXPECT_NEAR(o.m_oProjectionMatrix(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(o.m_oProjectionMatrix(1, 1), 0.75f, 1e-6f);
    EXPECT_NEAR(o.m_oProjectionMatrix(2, 2), 1.5f, 1e-6f);
    EXPECT_EQ(o.m_oProjectionMatrix(2, 3), 1.0f);
    EXPECT_NEAR(o.m_oProjectionMatrix(3, 2), -1.5f, 1e-6f);
    EXPECT_EQ(o.m_oProjectionMatrix(3, 3), 0.0f);
    EXPECT_NEAR(o.m_oScaleMatrix(1, 1), 0.75f, 1e-6f);
    EXPECT_EQ(o.m_oScaleMatrix(2, 2), 1.0f);
    EXPECT_EQ(o.m_oScaleMatrix(3, 3), 1.0f);
    EXPECT_EQ(o.m_oScaleMatrix(3, 2), 0.0f);
    // The second pair is the normalised side slope: (0.75, 1) divided by its length 1.25 gives 0.6
    // and 0.8.
    const f32x a_fFrustum[4] = {0.7071f, 0.7071f, -0.6f, 0.8f};
    for (i32x i = 0; i < 4; ++i)
        EXPECT_NEAR(o.m_a4_fFrustum[i], a_fFrustum[i], 1e-4f) << i;
    for (i32x i = 0; i < 16; ++i)
        EXPECT_EQ(o.m_oWorldMatrix.m_a16_fData[i], (i % 5 == 0) ? 1.0f : 0.0f);

    AssertCatcher oCatcher;
    o.m_fn_vInitProjection(0.005f, 1.0f, 1.0f, 2.0f);
    EXPECT_TRUE(oCatcher.m_fn_bSaw("Camera field of view is too small."));
    o.m_fn_vCopyFromCameraMan(nullptr);
    EXPECT_TRUE(oCatcher.m_fn_bSaw("Invalid parameter."));
}

TEST(Camera, ListSetsProjectionThenViewThenRunsTheSceneHungIntoIt)
{
    Draw3D_CCameraMan oMan;
    oMan.m_oEye = CVector{0, 0, -10};
    oMan.m_fn_vComputeLookAt();
    Draw3D_CCamera oCamera;
    oCamera.m_fn_vInitProjection(60.0f, 1.0f, 1.0f, 100.0f);
    oCamera.m_fn_vCopyFromCameraMan(&oMan);
    EXPECT_EQ(oCamera.m_oViewMatrix(3, 2), oMan.m_oViewMatrix(3, 2));
    EXPECT_EQ(oCamera.m_oWorldMatrix(3, 2), -10.0f);

    // The null next pointer ends the scene part, so the list stops after this command.
    DLC_SDisplayCommand oScene{DLC_Cmd_SetWorldMatrix, &oMan.m_oWorldMatrix, nullptr, 0};
    oCamera.m_fn_vSetSceneList(&oScene);
    DLC_CRecordingDevice oDevice(DLC_CRecordingDevice::s_fn_oFullCaps());
    oDevice.m_fn_vExecuteDisplayList(oCamera.m_fn_poGetList());
    // 37 carries the projection, 36 the view and 35 the world matrix of the scene record.
    EXPECT_EQ(oDevice.m_fn_oTypes(true), (std::vector<i32x>{37, 36, 106, 35}));
    // The two elements compared differ clearly, about -1.01 for the projection and 10 for the
    // view, so exchanged matrices would be noticed.
    EXPECT_EQ(oDevice.m_oCommands[0].m_oMatrix(3, 2), oCamera.m_oProjectionMatrix(3, 2));
    EXPECT_EQ(oDevice.m_oCommands[1].m_oMatrix(3, 2), oCamera.m_oViewMatrix(3, 2));
}
