// Display-list execution, the device's shared records and their initial values, the unit quad.
#include "Draw_MultiAPI/tests/support/RecordingDevice.h"
#include "basic/Assert.h"
#include <gtest/gtest.h>

namespace
{
// These tests pin down the display-list contract and the starting state of the device's shared
// records, using the recording device in place of a real one. Each test builds its own device or
// records on the stack, runs commands through m_fn_vExecuteDisplayList or m_fn_vExecuteCommand,
// and compares the recorded types or changed fields with literal values. The literals are the
// point: a changed default or command number fails here before it reaches code that relies on it.
// The counting callback shows that a callback command really calls its target, not merely that it
// was recorded.
struct CountingCallback : DLC_CCallback
{
    i32x m_iCalls = 0;
    void m_fn_vCall() override { ++m_iCalls; }
};

// Commands link by raw address and own nothing, so a chain has to be declared from its last
// command to its first, and all of it must outlive the execute call.
DLC_SDisplayCommand Cmd(i32x _iType, void *_pData = nullptr, DLC_SDisplayCommand *_poNext = nullptr)
{
    return DLC_SDisplayCommand{_iType, _pData, _poNext, 0};
}
} // namespace

TEST(MultiApiDevice, ExecutesListsInOrderNestingCallListsAndSkippingUnknownTypes)
{
    DLC_CRecordingDevice oDevice(DLC_CRecordingDevice::s_fn_oFullCaps());
    oDevice.m_fn_vExecuteDisplayList(nullptr);
    EXPECT_TRUE(oDevice.m_oCommands.empty()) << "an empty list does nothing";

    // The chain under test is 22, then 106, which nests 103 and 39, then type 0, then 40. The
    // nested list ends with a null next, and execution must then return to the command after the
    // call.
    CountingCallback oCallback;
    DLC_SDisplayCommand oInner2 = Cmd(DLC_Cmd_EndFrameMatrix);
    DLC_SDisplayCommand oInner1 = Cmd(DLC_Cmd_Callback, &oCallback, &oInner2);
    DLC_SDisplayCommand oLast = Cmd(DLC_Cmd_SetFrameLights);
    DLC_SDisplayCommand oSkipped = Cmd(0, nullptr, &oLast);
    DLC_SDisplayCommand oCall = Cmd(DLC_Cmd_CallList, &oInner1, &oSkipped);
    DLC_SDisplayCommand oHead = Cmd(DLC_Cmd_HideMouse, nullptr, &oCall);
    oDevice.m_fn_vExecuteDisplayList(&oHead);
    // Passing true keeps the call-list command itself (106) in the result, ahead of the commands
    // it ran. Type 0 leaves no record but does not stop the chain, so 40 still follows.
    EXPECT_EQ(oDevice.m_fn_oTypes(true), (std::vector<i32x>{22, 106, 103, 39, 40}));
    EXPECT_EQ(oCallback.m_iCalls, 1);

    oDevice.m_fn_vClear();
    // With a null next exactly one command runs; the call below passes oLast as next and gets 21
    // followed by 40.
    oDevice.m_fn_vExecuteCommand(DLC_Cmd_ShowMouse, nullptr, nullptr);
    EXPECT_EQ(oDevice.m_fn_oTypes(), (std::vector<i32x>{21}));
    oDevice.m_fn_vClear();
    oDevice.m_fn_vExecuteCommand(DLC_Cmd_ShowMouse, nullptr, &oLast);
    EXPECT_EQ(oDevice.m_fn_oTypes(), (std::vector<i32x>{21, 40})) << "a non-null next runs the rest of its chain";
}

TEST(MultiApiDevice, RecordsInitialValues)
{
    DLC_STextureDesc oTex;
    EXPECT_EQ(oTex.m_iRequestKind, 1);
    EXPECT_EQ(oTex.m_uiFlags, 0u);
    EXPECT_EQ(oTex.m_iWidth, 0);
    EXPECT_EQ(oTex.m_iHeight, 0);
    EXPECT_EQ(oTex.m_iLoadedWidth, 0);
    EXPECT_EQ(oTex.m_iLoadedHeight, 0);
    // Index fields start at -1 because 0 would be a valid index; sizes and flags start at 0.
    EXPECT_EQ(oTex.m_iIndex, -1);
    EXPECT_EQ(oTex.m_iImageIndex, -1);
    EXPECT_EQ(oTex.m_iWord9, 0);
    EXPECT_EQ(oTex.m_iReleaseWord, 0);
    EXPECT_EQ(oTex.m_iLoadWord, 0);
    EXPECT_EQ(oTex.m_iWord12, 0);
    EXPECT_EQ(oTex.m_iMshFlags, 0);
    EXPECT_EQ(oTex.m_p_szName, nullptr);
    for (i32x i : oTex.m_a6_iUnused)
        EXPECT_EQ(i, 0);
    for (f32x f : oTex.m_a18_fUnused)
        EXPECT_EQ(f, -1.0f);

    DLC_SMaterialStates oStates;
    // Fields are dirtied first, in two different stages and outside the stages, so that the checks
    // below prove Reset restores them and do not just see the constructor's values again.
    oStates.m_a4_oStages[2].m_uiColorOp = 0x80;
    oStates.m_a4_oStages[0].m_piTexture = &oTex.m_iIndex;
    oStates.m_iBlendMode = DLC_BLEND_ADD;
    oStates.m_iNumStages = 3;
    oStates.Reset();
    EXPECT_EQ(oStates.m_iWord0, 0);
    for (i32x k = 0; k < 4; ++k)
    {
        const DLC_STextureStage &s = oStates.m_a4_oStages[k];
        // Each stage carries its own number, so Reset has to write 0 to 3 here and cannot simply
        // zero the four stages.
        EXPECT_EQ(s.m_iStage, k);
        EXPECT_EQ(s.m_uiColorOp, 17u);
        EXPECT_EQ(s.m_uiAlphaOp, 17u);
        EXPECT_EQ(s.m_uiFlags, 0u);
        EXPECT_EQ(s.m_fLODBias, 0.0f);
        EXPECT_EQ(s.m_piTexture, nullptr);
        EXPECT_EQ(s.m_iTexCoordSet, 0);
    }
    EXPECT_EQ(oStates.m_iAfterStages, -1);
    EXPECT_EQ(oStates.m_ucAlphaRef, 0);
    EXPECT_EQ(oStates.m_iBlendMode, DLC_BLEND_OPAQUE);
    EXPECT_EQ(oStates.m_oDepth.m_uiApply, 3u);
    EXPECT_EQ(oStates.m_oDepth.m_iMode, 8);
    EXPECT_EQ(oStates.m_oDepth.m_iCompare, 2);
    EXPECT_EQ(oStates.m_iCullMode, 1);
    EXPECT_EQ(oStates.m_uiFlags, 0u);
    EXPECT_EQ(oStates.m_iNumStages, 0);
    EXPECT_EQ(oStates.m_iLast, -1);

    DLC_CIndexedTriangleList oList;
    EXPECT_EQ(oList.m_iBufferHandle, -1);
    EXPECT_EQ(oList.m_uiNumTriangles, 0u);
    EXPECT_EQ(oList.m_uiNumIndices, 0u);
    EXPECT_EQ(oList.m_poVertexList, nullptr);
    EXPECT_EQ(oList.m_lpvVertices, nullptr);
    EXPECT_EQ(oList.m_uiNumVertices, 0u);
    EXPECT_EQ(oList.m_uiStride, 0u);
    EXPECT_EQ(oList.m_uiFlags, 0u);
    EXPECT_EQ(oList.m_uiReservedVertices, 0u);
    EXPECT_EQ(oList.m_a_oTransparentFaceInfo, nullptr);
    EXPECT_EQ(oList.m_a_poSortedTransparentFaceInfo, nullptr);
    EXPECT_EQ(oList.m_lpi16Indices, nullptr);
    EXPECT_EQ(oList.m_uiNumIndicesToDraw, 0u);
    EXPECT_EQ(oList.m_uiFirstIndex, 0u);
    EXPECT_EQ(oList.m_uiReservedIndices, 0u);
    EXPECT_EQ(oList.m_lpi16LockedIndices, nullptr);
    EXPECT_EQ(oList.m_lpvLockedVertices, nullptr);
    // The index count is derived, three per triangle: 7 triangles give 21 indices. Setting the
    // triangle count through this method keeps the two in step.
    oList.m_fn_vSetNumTriangles(7);
    EXPECT_EQ(oList.m_uiNumTriangles, 7u);
    EXPECT_EQ(oList.m_uiNumIndices, 21u);

    DLC_SViewport oViewport;
    EXPECT_EQ(oViewport.m_iX, 0);
    EXPECT_EQ(oViewport.m_iY, 0);
    EXPECT_EQ(oViewport.m_iWidth, 640);
    EXPECT_EQ(oViewport.m_iHeight, 480);
    EXPECT_EQ(oViewport.m_fMinZ, 0.0f);
    EXPECT_EQ(oViewport.m_fMaxZ, 1.0f);

    DLC_SVertexList oVertexList;
    EXPECT_EQ(oVertexList.m_iKind, 1);
    EXPECT_EQ(oVertexList.m_uiVertexFormat, 0u);
    for (i32x i : oVertexList.m_a8_iUnused)
        EXPECT_EQ(i, 0);

    DLC_SLightSelection oSelection;
    EXPECT_EQ(oSelection.m_poLightScene, nullptr);
    for (i32x i : oSelection.m_a4_iEnable)
        EXPECT_EQ(i, 0);
}

TEST(MultiApiDevice, UnitQuadCoversThirtyTwoPixelsAndTakesTextureAreas)
{
    DLC_CRecordingDevice oDevice(DLC_CRecordingDevice::s_fn_oFullCaps());
    const DLC_CIndexedTriangleList *q = oDevice.m_poUnitQuad;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_uiNumTriangles, 2u);
    EXPECT_EQ(q->m_uiNumIndices, 6u);
    EXPECT_EQ(q->m_uiNumVertices, 4u);
    EXPECT_EQ(q->m_uiStride, 28u);
    EXPECT_EQ(q->m_uiFirstIndex, 0u);
    EXPECT_EQ(q->m_uiFlags, 0u);
    ASSERT_NE(q->m_poVertexList, nullptr);
    EXPECT_EQ(q->m_poVertexList->m_iKind, 1);
    EXPECT_EQ(q->m_poVertexList->m_uiVertexFormat, 0u);
    // The triangles 0-2-1 and 2-3-1 share the edge between corners 1 and 2 and have the same
    // winding, so culling treats both halves of the quad alike.
    EXPECT_EQ(std::vector<ui16x>(q->m_lpi16Indices, q->m_lpi16Indices + 6), (std::vector<ui16x>{0, 2, 1, 2, 3, 1}));
    struct Corner
    {
        f32x x, y, u, v;
    };
    // Corners run left to right, then top to bottom. The edges at -0.5 and 31.5 are 32 pixels
    // apart; the half-pixel shift lines texels up with pixels where pixel centres lie on whole
    // coordinates, as in Direct3D 9.
    const Corner a_oExpected[4] = {{-0.5f, -0.5f, 0, 0}, {31.5f, -0.5f, 1, 0}, {-0.5f, 31.5f, 0, 1}, {31.5f, 31.5f, 1, 1}};
    // This points into the quad's own vertices and is no copy, so the checks after m_fn_vSetQuadUV
    // read the new coordinates through it.
    const DLC_SScreenVertex *v = (const DLC_SScreenVertex *)q->m_lpvVertices;
    for (i32x i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].m_fX, a_oExpected[i].x);
        EXPECT_EQ(v[i].m_fY, a_oExpected[i].y);
        EXPECT_EQ(v[i].m_fZ, 0.01f);
        EXPECT_EQ(v[i].m_fRHW, 1.0f);
        EXPECT_EQ(v[i].m_uiColour, 0xFFFFFFFFu);
        EXPECT_EQ(v[i].m_fU, a_oExpected[i].u);
        EXPECT_EQ(v[i].m_fV, a_oExpected[i].v);
    }
    // The arguments are left, top, right, bottom. Corner 1 (top right) therefore gets 0.75 and
    // 0.5, and corner 2 (bottom left) gets 0.25 and 1.0.
    oDevice.m_fn_vSetQuadUV(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(v[1].m_fU, 0.75f);
    EXPECT_EQ(v[1].m_fV, 0.5f);
    EXPECT_EQ(v[2].m_fU, 0.25f);
    EXPECT_EQ(v[2].m_fV, 1.0f);
    // The quad keeps the last area it was given, so a caller that wants the whole texture has to
    // set 0, 0, 1, 1 again.
    oDevice.m_fn_vSetQuadUV(0, 0, 1, 1);
    for (i32x i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].m_fU, a_oExpected[i].u);
        EXPECT_EQ(v[i].m_fV, a_oExpected[i].v);
    }
}

TEST(MultiApiDevice, DeviceStartsWithItsOwnBlockAndUnsetFlags)
{
    DLC_CRecordingDevice oDevice(DLC_CRecordingDevice::s_fn_oPoorCaps());
    EXPECT_EQ(oDevice.m_oViewport.m_iWidth, 640);
    EXPECT_EQ(oDevice.m_oCurrentMaterialStates.m_iBlendMode, DLC_BLEND_OPAQUE);
    EXPECT_EQ(oDevice.m_bAllowDXT, 0);
    ASSERT_NE(oDevice.m_poCommand, nullptr);
    ASSERT_NE(oDevice.m_poMatrixStack, nullptr);
    EXPECT_NE(oDevice.m_poPictureLoader, nullptr);
    EXPECT_EQ(oDevice.m_fn_poGetMatrixStack()->m_fn_iGetSize(), 16);

    // The report count is compared with its value before the call, so reports made earlier do not
    // matter.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    // Asking before the flags are set answers false and raises exactly one assert report. Once
    // they are 1 (full screen) or 2 (not), the query adds no report, as the last check shows.
    EXPECT_FALSE(oDevice.m_fn_bIsFullScreen()) << "flags still unset";
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    oDevice.m_uibfFlags = 1;
    EXPECT_TRUE(oDevice.m_fn_bIsFullScreen());
    oDevice.m_uibfFlags = 2;
    EXPECT_FALSE(oDevice.m_fn_bIsFullScreen());
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
}

TEST(RecordingDevice, LocksHandOutOwnedBuffersAndAnswersQueries)
{
    DLC_CRecordingDevice oDevice(DLC_CRecordingDevice::s_fn_oFullCaps());
    DLC_CIndexedTriangleList oList;
    // Count and stride must be set before the lock, as the buffer is sized from them: 3 vertices
    // of 24 bytes give the 72 bytes checked below.
    oList.m_uiNumVertices = 3;
    oList.m_uiStride = 24;
    oList.m_fn_vSetNumTriangles(1);
    oDevice.m_fn_vExecuteCommand(DLC_Cmd_LockVertices, &oList, nullptr);
    oDevice.m_fn_vExecuteCommand(DLC_Cmd_LockIndices, &oList, nullptr);
    ASSERT_NE(oList.m_lpvLockedVertices, nullptr);
    ASSERT_NE(oList.m_lpi16LockedIndices, nullptr);
    EXPECT_EQ(oDevice.m_fn_poVertexBuffer(&oList)->size(), 72u);

    EXPECT_EQ(oDevice.m_fn_iGetVertexFormat(0, 1, 1, 0, 1), 0x152);
    // The size adds up from the parts: 12 bytes of position, 4 of diffuse colour and 8 for one
    // texture set make 24; a normal adds 12 and makes 36.
    EXPECT_EQ(oDevice.m_fn_iGetVertexSize(oDevice.m_fn_iGetVertexFormat(0, 0, 1, 0, 1)), 24);
    EXPECT_EQ(oDevice.m_fn_iGetVertexSize(oDevice.m_fn_iGetVertexFormat(0, 1, 1, 0, 1)), 36);

    CMatrix oMatrix{};
    oMatrix.m_fn_vSetIdentity();
    // One element differs from the identity, so reading 5 back shows that the query follows the
    // matrix command and not a default.
    oMatrix(3, 0) = 5.0f;
    oDevice.m_fn_vExecuteCommand(DLC_Cmd_SetWorldMatrix, &oMatrix, nullptr);
    CMatrix oOut{};
    ASSERT_EQ(oDevice.m_fn_poGetWorldMatrix(&oOut), &oOut);
    EXPECT_EQ(oOut(3, 0), 5.0f);
    // With the switch off the query returns null even though a matrix was set, which lets tests
    // drive the callers' null path.
    oDevice.m_bHasWorldMatrix = 0;
    EXPECT_EQ(oDevice.m_fn_poGetWorldMatrix(&oOut), nullptr);
    DLC_SDeviceCaps oCaps{};
    oDevice.m_fn_vGetDeviceCaps(&oCaps, 0, 640, 480, 32);
    EXPECT_EQ(oCaps.m_uibfBlendCaps, 0x1FFu);
}
