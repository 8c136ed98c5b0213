// Drawn MSH scenes: files written by the MSH writer, drawn through the recording device.
#include "Draw_3DGeom/3DDraw.h"
#include "Draw_3DGeom/tests/DrawTestTools.h"
#include "Draw_MultiAPI/tests/support/RecordingDevice.h"
#include "msh/Msh_Profile.h"
#include "msh/Msh_Spline.h"
#include "msh/tests/MshTestTools.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace msh_test;

namespace
{
// The defaults give an uncompressed, opaque scene of two animations. m_bOnlySpline overrides the
// other two fields, because BuildScene returns before it reads them.
struct SceneSpec
{
    bool m_bCompress = false;
    i32x m_iBlending = 0;
    bool m_bOnlySpline = false;
};

// Fills a scene with a flip-book of three meshes as animation 0 and a matrix-driven animation of
// three LODs as animation 1. The tests rely on this order and on the numbers chosen here.
void BuildScene(Msh_Scene &_roScene, const SceneSpec &_roSpec)
{
    if (_roSpec.m_bOnlySpline)
    {
        Msh_Spline *po = _roScene.GetSpline();
        po->SetLength(1000.0f);
        po->SetNumPoints(11);
        // Heights rise by 3 per point, from 100 to 130.
        for (i32x i = 0; i < 11; ++i)
            po->m_a6_doTables[0][i].m_fY = 100.0f + 3.0f * i;
        return;
    }
    i32x t = _roScene.AddTexture("tex", 0);
    _roScene.GetTexture(t)->SetFile("tex.tga", 0);
    Msh_Material *poMaterial = _roScene.GetMaterial(_roScene.AddMaterial("mat"));
    poMaterial->SetBlendingMode(_roSpec.m_iBlending);
    poMaterial->SetNumStages(1);
    *poMaterial->GetStage(0) = Msh_SMaterialStage{0, 0, 0, 4, {0, 0, 0}, 0};
    i32x l = _roScene.AddLight("sun");
    // The light scene copies a direction but no position for type 3.
    _roScene.GetLight(l)->SetType(3);

    _roScene.AllocMeshes(3);
    for (i32x i = 0; i < 3; ++i)
    {
        Msh_Mesh *poBuilt = MakeMesh(_roScene, "frame", {0}, false, 5, 10 * i);
        // The built mesh trades its elements for those of the allocated slot, so FreeMesh releases
        // the slot's old contents and the new elements stay with the scene.
        std::swap(_roScene.GetMesh(i)->m_dpoElements, poBuilt->m_dpoElements);
        std::swap(_roScene.GetMesh(i)->m_iNumElements, poBuilt->m_iNumElements);
        FreeMesh(_roScene, poBuilt);
        for (i32x k = 0; k < 3; ++k)
        {
            _roScene.GetMesh(i)->m_a3_fBoxMin[k] = -4.0f;
            _roScene.GetMesh(i)->m_a3_fBoxMax[k] = 4.0f;
        }
    }
    _roScene.ConvertMeshesToFlipBook("animation", "module", 24.0f);
    // Done before the second animation is added, so just the flip-book is packed.
    if (_roSpec.m_bCompress)
        _roScene.GetAnimation(0)->Compress(8, 8, 4);

    // A MATRIX animation of three LODs, 10 frames at 24 per second, lasting 2 seconds.
    Msh_CAnimation *poAnimation = _roScene.GetAnimation(_roScene.AddAnimation("matrix"));
    // At 24 frames per second, 2 seconds span 48 frames, more than the 10 stored, so playback has
    // to wrap around them.
    poAnimation->SetDuration(2.0f);
    for (i32x iLevel = 0; iLevel < 3; ++iLevel)
    {
        Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(iLevel));
        poLod->SetNumFrames(10);
        poLod->SetFrameRate(24.0f);
        // This box has its centre at the origin and a half diagonal of sqrt(3), the radius that
        // the instance test expects.
        poLod->SetBoundingBox(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);
        Msh_CModule *poModule = poLod->GetModule(poLod->AddModule("m"));
        BuildFormatsModule(poModule, {MSH_WEDGE_DEFAULT_FORMAT}, 5, 1);
        poModule->m_eFrameType = Msh_EFrameType_MATRIX;
        // The old matrices are freed and the pointer cleared before SetNumFrames, which must not
        // find a stale address; the loop below then writes all ten.
        Msh_fn_vFree(_roScene.GetMemoryBlock(), poModule->m_doFrameMatrices);
        poModule->m_doFrameMatrices = nullptr;
        poModule->SetNumFrames(10);
        // Element 13 is row 3, column 1, the y translation. Frame f moves by 2 * f, so the
        // recorded matrix tells which frame was chosen.
        for (i32x f = 0; f < 10; ++f)
            poModule->GetFrameMatrix(f)->m_a16_fData[13] = 2.0f * f;
        poModule->SetNumLights(1);
        poModule->SetLightIndex(0, 0);
        poModule->InitMeshFrames();
    }
    Msh_CAnimationInstance *poInstance = _roScene.GetAnimationInstance(_roScene.AddAnimationInstance());
    // The instance plays the matrix animation and stands at x = 10, which makes its own matrix
    // easy to tell from the frame matrices.
    poInstance->SetAnimationIndex(1);
    CMatrix oMatrix;
    oMatrix.m_fn_vSetIdentity();
    oMatrix(3, 0) = 10.0f;
    poInstance->SetMatrix(oMatrix);
}

// Each test writes its scenes to a temporary folder and draws them through one recording device.
// The device is a fixture member, so it outlives the scenes that the test bodies hold.
struct DrawFixture : ::testing::Test
{
    Test_CTempFolder m_oFolder;
    DLC_CRecordingDevice m_oDevice{DLC_CRecordingDevice::s_fn_oFullCaps()};

    std::string Write(const SceneSpec &_roSpec, const char *_szName = "scene.msh")
    {
        // This scene ends with the function; what the tests draw has been read back from the file.
        Msh_Scene oScene(nullptr);
        BuildScene(oScene, _roSpec);
        std::string oPath = m_oFolder.m_fn_oPath(_szName);
        EXPECT_EQ(Msh_CWriter::m_fn_iSave(&oScene, oPath.c_str(), false), 0);
        return oPath;
    }
    std::unique_ptr<Draw3D_CScene> Open(const std::string &_roPath, const Draw3D_SAnimBufferOptions &_roOptions = {})
    {
        return std::make_unique<Draw3D_CScene>(_roPath.c_str(), &m_oDevice, 1 << 22, _roOptions);
    }
    // Searches backwards, so the latest matching command wins; returns null when there is none.
    // Comparing before decrementing keeps the unsigned index from wrapping on an empty recording.
    const DLC_SRecordedCommand *FindLast(i32x _iType)
    {
        for (size_t i = m_oDevice.m_oCommands.size(); i-- > 0;)
            if (m_oDevice.m_oCommands[i].m_iType == _iType)
                return &m_oDevice.m_oCommands[i];
        return nullptr;
    }
    // Runs the instance's list afresh and unpacks the vertices of its last triangle list into six
    // values each, so that different vertex modes can be compared. The result is empty if nothing
    // was drawn.
    std::vector<f32x> DrawnFloats(Draw3D_CInstance *_poInstance)
    {
        m_oDevice.m_fn_vClear();
        m_oDevice.m_fn_vExecuteDisplayList(_poInstance->m_fn_poGetList());
        const DLC_SRecordedCommand *po = FindLast(DLC_Cmd_DrawIndexedTriangleList);
        std::vector<f32x> o;
        if (!po)
            return o;
        // A vertex is 24 bytes: three floats at 0, four single bytes at 12 and two floats at 16. A
        // trailing partial vertex is ignored.
        for (size_t i = 0; i + 24 <= po->m_oVertexBytes.size(); i += 24)
        {
            f32x a6_f[6];
            memcpy(a6_f, &po->m_oVertexBytes[i], 12);
            memcpy(a6_f + 3, &po->m_oVertexBytes[i + 16], 8);
            ui8x a4_uc[4];
            memcpy(a4_uc, &po->m_oVertexBytes[i + 12], 4);
            // Five floats are copied and the first of the four bytes becomes the sixth value, so
            // the five vertices of a mesh give 30 values.
            o.insert(o.end(), a6_f, a6_f + 5);
            o.push_back(a4_uc[0]);
        }
        return o;
    }
};
} // namespace

TEST_F(DrawFixture, AnInstanceSendsItsCommandsInOrder)
{
    auto poScene = Open(Write({}));
    ASSERT_EQ(poScene->m_poAnimBuffer->m_iLoadResult, 0);
    ASSERT_EQ(poScene->m_fn_iGetNumInstance(), 2);
    const std::vector<i32x> oExpected = {35, 103, 38, 40, 98, 103, 66, 85, 39};
    for (i32x i = 0; i < 2; ++i)
    {
        m_oDevice.m_fn_vClear();
        m_oDevice.m_fn_vExecuteDisplayList(poScene->m_fn_poGetInstance(i)->m_fn_poGetList());
        EXPECT_EQ(m_oDevice.m_fn_oTypes(), oExpected) << i;
        // Command 6 is the 66 in the expected list, the one that sets the material.
        EXPECT_EQ(m_oDevice.m_oCommands[6].m_oMaterial.m_iBlendMode, DLC_BLEND_OPAQUE);
    }
    Draw3D_CInstance *po = poScene->m_fn_poGetInstance(1);
    // The loop cleared the recording before each run, so it now holds instance 1 alone.
    EXPECT_EQ(m_oDevice.m_oCommands[0].m_oMatrix(3, 0), po->m_oMatrix(3, 0)) << "the instance's matrix";
    // The LOD's box is centred on the origin, so the world centre is the translation itself, 10.
    EXPECT_EQ(po->m_a3_fWorldCentre[0], po->m_oMatrix(3, 0)) << "the LOD's centre moved by the instance's matrix";
    EXPECT_NEAR(po->m_fWorldRadius, sqrtf(3.0f), 1e-5f);

    Draw3D_CModule *poModule = po->m_poLOD->m_dpoModules[0];
    // The module names light 0 alone, so the other three slots must stay off.
    EXPECT_EQ(poModule->m_oLightSelection.m_a4_iEnable[0], 1);
    for (i32x i = 1; i < 4; ++i)
        EXPECT_EQ(poModule->m_oLightSelection.m_a4_iEnable[i], 0);
    EXPECT_EQ(poModule->m_oLightSelection.m_poLightScene, &poScene->m_poAnimBuffer->m_poLightScene->m_oLightScene);
}

TEST_F(DrawFixture, TimeChoosesFrameMatrixAndMesh)
{
    auto poScene = Open(Write({}));
    Draw3D_CInstance *poMatrix = poScene->m_fn_poGetInstance(1);
    poMatrix->m_fn_vSetTime(1.0f);
    EXPECT_EQ(poMatrix->m_fTime, 1.0f);
    m_oDevice.m_fn_vExecuteDisplayList(poMatrix->m_fn_poGetList());
    // Frame 4 carries a y translation of 2 * 4 = 8.
    EXPECT_EQ(FindLast(DLC_Cmd_SetFrameMatrix)->m_oMatrix.m_a16_fData[13], 8.0f) << "24 frames mod 10 = frame 4";
    poMatrix->m_fn_vSetTime(5.0f);
    // 5 seconds less two durations of 2 leaves 1.
    EXPECT_EQ(poMatrix->m_fTime, 1.0f) << "whole durations removed";
    struct Case
    {
        // Negative, huge, infinite and undefined times, plus one just below the duration, must all
        // end up in [0, 2) and pick a stored frame.
        f32x time;
    } a_oTimes[] = {{-0.5f}, {-1e30f}, {1e30f}, {INFINITY}, {NAN}, {1.99999f}};
    for (const Case &c : a_oTimes)
    {
        poMatrix->m_fn_vSetTime(c.time);
        EXPECT_GE(poMatrix->m_fTime, 0.0f) << c.time;
        EXPECT_LT(poMatrix->m_fTime, 2.0f) << c.time;
        m_oDevice.m_fn_vClear();
        m_oDevice.m_fn_vExecuteDisplayList(poMatrix->m_fn_poGetList());
        f32x f = FindLast(DLC_Cmd_SetFrameMatrix)->m_oMatrix.m_a16_fData[13];
        // The last of the ten frames has a translation of 18. The time 1.99999 reaches frame 47,
        // which is frame 7 after wrapping, and gives 14.
        EXPECT_TRUE(f >= 0.0f && f <= 18.0f) << c.time;
    }
    poMatrix->m_fn_vSetTime(-0.5f);
    // A negative time counts back from the end: -0.5 + 2 = 1.5.
    EXPECT_EQ(poMatrix->m_fTime, 1.5f);

    Draw3D_CInstance *poBook = poScene->m_fn_poGetInstance(0);
    Msh_CModule *poMsh = poScene->m_poAnimBuffer->m_poScene->GetAnimation(0)->GetLod(0)->GetModule(0);
    for (i32x iMesh = 0; iMesh < 3; ++iMesh)
    {
        // Aims at the middle of a frame, so rounding in the division cannot select a neighbouring
        // mesh.
        poBook->m_fn_vSetTime((iMesh + 0.5f) / 24.0f);
        std::vector<f32x> o = DrawnFloats(poBook);
        ASSERT_EQ(o.size(), 30u);
        f32x a3_f[3];
        // The first wedge of the mesh in the file's own data is the reference. The meshes are
        // built with different last arguments, so a wrong mesh would show.
        memcpy(a3_f, poMsh->GetFrame(iMesh)->GetWedges(0), 12);
        EXPECT_EQ(o[0], a3_f[0]) << iMesh;
        EXPECT_EQ(poBook->m_poLOD->m_dpoModules[0]->m_iCurrentMesh, iMesh);
    }
}

TEST_F(DrawFixture, TheThreeVertexModesDrawTheSameVertices)
{
    auto poPlain = Open(Write({}));
    // A second file name keeps the packed scene apart from the plain one.
    std::string oPacked = Write({true}, "packed.msh");
    // The packed file is opened twice with different options: decompressed per element it gives
    // vertex mode 1, through the shared buffer mode 2. The plain file gives mode 0.
    Draw3D_SAnimBufferOptions oPerElement;
    oPerElement.m_bPerElement = 1;
    Draw3D_SAnimBufferOptions oShared;
    oShared.m_bBuildSharedBuffer = 1;
    auto poPerElement = Open(oPacked, oPerElement);
    auto poShared = Open(oPacked, oShared);
    ASSERT_NE(poShared->m_poAnimBuffer->m_poCompressionVB, nullptr);
    Draw3D_CScene *a3_po[3] = {poPlain.get(), poPerElement.get(), poShared.get()};
    for (i32x m = 0; m < 3; ++m)
        EXPECT_EQ(a3_po[m]->m_fn_poGetInstance(0)->m_poLOD->m_dpoModules[0]->m_iVertexMode, m);
    for (i32x iMesh = 0; iMesh < 3; ++iMesh)
    {
        std::vector<f32x> a3_o[3];
        for (i32x m = 0; m < 3; ++m)
        {
            Draw3D_CInstance *po = a3_po[m]->m_fn_poGetInstance(0);
            po->m_fn_vSetTime((iMesh + 0.25f) / 24.0f);
            a3_o[m] = DrawnFloats(po);
            ASSERT_EQ(a3_o[m].size(), 30u) << m;
        }
        for (size_t i = 0; i < 30; ++i)
        {
            // Packing loses precision, so modes 0 and 1 are compared with a tolerance: 17 for the
            // byte at every sixth position, 0.02 for the floats. Modes 1 and 2 decompress the same
            // data and must agree exactly.
            f32x fTolerance = i % 6 == 5 ? 17.0f : 0.02f;
            EXPECT_NEAR(a3_o[1][i], a3_o[0][i], fTolerance) << iMesh << " " << i;
            EXPECT_EQ(a3_o[2][i], a3_o[1][i]) << iMesh << " " << i;
        }
    }
}

TEST_F(DrawFixture, TransparentFacesGetTheirCentroids)
{
    Draw3D_SAnimBufferOptions oOptions;
    oOptions.m_bSortTransparent = 1;
    // Blending mode 3 is the alpha one, which makes the faces transparent and so subject to
    // sorting.
    auto poScene = Open(Write({false, 3}), oOptions);
    Draw3D_CModule *poModule = poScene->m_fn_poGetInstance(0)->m_poLOD->m_dpoModules[0];
    Msh_CModule *poMsh = poModule->m_poModule;
    for (i32x iMesh = 0; iMesh < 3; ++iMesh)
    {
        const DLC_CIndexedTriangleList &ro = poModule->m_fn_poGetElement(iMesh, 0)->m_oList;
        EXPECT_EQ(ro.m_uiFlags & 0x1C, 0x1Cu);
        ASSERT_NE(ro.m_a_oTransparentFaceInfo, nullptr);
        const ui8x *p = poMsh->GetFrame(iMesh)->GetWedges(0);
        f32x a3_fMean[3] = {0, 0, 0};
        // The five wedges form a fan of three triangles: face f uses wedges 0, f + 1 and f + 2.
        for (i32x f = 0; f < 3; ++f)
        {
            const DLC_STransparentFaceInfo &roFace = ro.m_a_oTransparentFaceInfo[f];
            EXPECT_EQ(roFace.m_iFace, f);
            // The keys still hold -1 and the sorted array follows face order, as no drawing has
            // sorted them yet.
            EXPECT_EQ(roFace.m_fSortKey, -1.0f);
            EXPECT_EQ(ro.m_a_poSortedTransparentFaceInfo[f], &roFace);
            for (i32x k = 0; k < 3; ++k)
            {
                f32x a, b, c;
                memcpy(&a, p + 0 * 24 + 4 * k, 4);
                memcpy(&b, p + (f + 1) * 24 + 4 * k, 4);
                memcpy(&c, p + (f + 2) * 24 + 4 * k, 4);
                // Each centroid is the mean of three corners; the factor 0.33333 stays within the
                // tolerance.
                EXPECT_NEAR(roFace.m_a3_fCentre[k], (a + b + c) * 0.33333f, 1e-5f);
                a3_fMean[k] += roFace.m_a3_fCentre[k] / 3.0f;
            }
        }
        // The list's own centre is the mean of its three face centroids, not of its vertices.
        for (i32x k = 0; k < 3; ++k)
            EXPECT_NEAR(ro.m_a3_fCentre[k], a3_fMean[k], 1e-5f);
    }
}

TEST_F(DrawFixture, LodsImpostersAndMissingWorldMatrix)
{
    auto poScene = Open(Write({}));
    Draw3D_CAnim *poAnim = poScene->m_poAnimBuffer->m_fn_poGetAnim(1);
    ASSERT_EQ(poAnim->m_fn_iGetNumLOD(), 3);
    // An index past the end gives the last LOD and a negative one the first.
    EXPECT_EQ(poAnim->m_fn_poGetLOD(7), poAnim->m_dpoLODs[2]);
    EXPECT_EQ(poAnim->m_fn_poGetLOD(-1), poAnim->m_dpoLODs[0]);
    {
        // The inner scope removes the assertion hook before the drawing below starts.
        AssertCatcher oCatcher;
        Msh_CAnimation oEmpty(poScene->m_poAnimBuffer->m_poScene);
        Draw3D_CAnim oAnim(poScene->m_poAnimBuffer, &oEmpty);
        EXPECT_EQ(oAnim.m_fn_poGetLOD(0), nullptr) << "no LODs, nothing to draw";
        EXPECT_TRUE(oCatcher.m_fn_bSaw("Bad parameter."));
    }

    Draw3D_CInstance *po = poScene->m_fn_poGetInstance(1);
    Draw3D_CModule *poModule = po->m_poLOD->m_dpoModules[0];
    poModule->m_bImposter = 1;
    // Writing the instance's matrix is enough: the distance is judged when the list is executed,
    // not when it is built.
    po->m_oMatrix(3, 2) = -10000.0f; // the viewer far from the module
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetList());
    // Commands 66 and 85 are missing: a distant module that wants an imposter draws neither its
    // elements nor a quad while imposters are off.
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{35, 103, 38, 40, 98, 103, 39})) << "imposters off: nothing drawn";
    EXPECT_EQ(poModule->m_bImposterRefresh, 1);
    poModule->m_bImpostersEnabled = 1;
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetList());
    // With imposters on, 70 and 69 enclose one material and one draw, which the next check
    // identifies as the imposter's quad.
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{35, 103, 38, 40, 98, 103, 70, 66, 85, 69, 39}));
    EXPECT_EQ(FindLast(DLC_Cmd_DrawIndexedTriangleList)->m_p_vData, &poModule->m_oImposterQuad);
    EXPECT_EQ(FindLast(DLC_Cmd_SetMaterialStates)->m_oMaterial.m_uiFlags, 0x20u);
    // The closing 69 depends on this device flag; the rest of the sequence stays the same.
    m_oDevice.m_iClosingFlag = 0;
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetList());
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{35, 103, 38, 40, 98, 103, 70, 66, 85, 39}));

    po->m_oMatrix(3, 2) = -3.0f; // near: the elements
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetList());
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{35, 103, 38, 40, 98, 103, 66, 85, 39}));

    po->m_oMatrix(3, 2) = -10000.0f;
    // Without a world matrix from the device the distance cannot be judged, so even this far
    // module falls back to its elements.
    m_oDevice.m_bHasWorldMatrix = 0; // as the engine device: the elements are drawn
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetList());
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{35, 103, 38, 40, 98, 103, 66, 85, 39}));
}

TEST_F(DrawFixture, ASplineOnlyFileIsDrawnAsTheRouteProfile)
{
    // The third field asks for a scene that holds nothing but the spline.
    auto poScene = Open(Write({false, 0, true}));
    Draw3D_CAnimBuffer *po = poScene->m_poAnimBuffer;
    ASSERT_NE(po->m_poProfile, nullptr);
    EXPECT_EQ(po->m_fn_iGetNumAnim(), 1);
    Draw3D_CLod *poLod = po->m_fn_poGetAnim(0)->m_fn_poGetLOD(0);
    ASSERT_NE(poLod, nullptr);
    ASSERT_EQ(poLod->m_iNumModule, 1);
    // The profile is generated geometry: 11 spline points lead to more than 1000 vertices.
    EXPECT_GT(poLod->m_dpoModules[0]->m_fn_poGetElement(0, 0)->m_oList.m_uiNumVertices, 1000u);
}

TEST_F(DrawFixture, ConstructionPreparesAndDestructionReleases)
{
    auto poScene = Open(Write({}));
    std::vector<i32x> oBuilt = m_oDevice.m_fn_oTypes();
    // Prepare: per element 71 and 77 (3 flip-book meshes, 3 LODs of the other), then the textures.
    std::vector<i32x> oExpected;
    // Six elements, each with a callback (103) followed by 71 and 77.
    for (i32x i = 0; i < 6; ++i)
        oExpected.insert(oExpected.end(), {103, 71, 77});
    // Begin, one load and end for the scene's single texture. There is no progress object here,
    // and the records left as no-operation do not show up.
    oExpected.insert(oExpected.end(), {1, 3, 2});
    EXPECT_EQ(oBuilt, oExpected);
    m_oDevice.m_fn_vClear();
    // Called by hand so that the release commands can be inspected while the device is still at
    // hand.
    poScene->m_fn_vDestroy();
    EXPECT_EQ(poScene->m_poBlock, nullptr);
    std::vector<i32x> oReleased = m_oDevice.m_fn_oTypes();
    std::vector<i32x> oRelease;
    for (i32x i = 0; i < 6; ++i)
        oRelease.insert(oRelease.end(), {103, 73, 81});
    // The texture goes after all the elements that draw with it, and the imposters of the four
    // modules (one flip-book, three LODs) go last.
    oRelease.push_back(6);
    for (i32x i = 0; i < 4; ++i) // the imposter of each module
        oRelease.insert(oRelease.end(), {6, 73});
    EXPECT_EQ(oReleased, oRelease);
}

TEST_F(DrawFixture, ModulesBuiltInMemory)
{
    auto poScene = Open(Write({}));
    Draw3D_CAnimBuffer *poBuffer = poScene->m_poAnimBuffer;
    // The animation is built in this scene but uses the buffer, and so the materials and lights,
    // of the scene read from file.
    Msh_Scene oMemory(nullptr);
    Msh_CAnimation *poAnimation = oMemory.GetAnimation(oMemory.AddAnimation("a"));
    Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(0));
    poLod->SetFrameRate(24.0f);
    poLod->SetBoundingBox(0, 0, 0, 2, 2, 2);
    // Two elements: one with normals and a material the kit lacks; lights 0 and 5.
    Msh_CModule *poOdd = poLod->GetModule(poLod->AddModule("odd"));
    BuildFormatsModule(poOdd, {MSH_WEDGE_DEFAULT_FORMAT | MSH_WEDGE_NORMAL, MSH_WEDGE_DEFAULT_FORMAT | MSH_WEDGE_NORMAL}, 4);
    // The kit holds one material, so index 7 has to take the default path.
    poOdd->SetMaterial(1, 7, true);
    poOdd->SetNumLights(2);
    poOdd->SetLightIndex(0, 0);
    // A light selection has four slots, so index 5 cannot be enabled and must be reported.
    poOdd->SetLightIndex(1, 5);
    // Shared accounting beyond 16 bits.
    Msh_CModule *poBig = poLod->GetModule(poLod->AddModule("big"));
    // Two elements of 35000 vertices make 70000, beyond the 65535 that a 16-bit index can reach.
    BuildFormatsModule(poBig, {MSH_WEDGE_DEFAULT_FORMAT, MSH_WEDGE_DEFAULT_FORMAT}, 35000);

    // Created ahead of the animation, because the expected assertions are raised while that is
    // being built.
    AssertCatcher oCatcher;
    Draw3D_CAnim oAnim(poBuffer, poAnimation);
    Draw3D_CLod *po = oAnim.m_fn_poGetLOD(0);
    ASSERT_EQ(po->m_iNumModule, 2);
    // The box from 0 to 2 has a half diagonal of sqrt(3).
    EXPECT_NEAR(po->m_fRadius, sqrtf(3.0f), 1e-5f);
    Draw3D_CModule *poModule = po->m_dpoModules[0];
    Draw3D_CElement *poFirst = poModule->m_fn_poGetElement(0, 0);
    Draw3D_CElement *poSecond = poModule->m_fn_poGetElement(0, 1);
    // 24 bytes for the default wedge and 12 for the three floats of a normal.
    EXPECT_EQ(poFirst->m_oList.m_uiStride, 36u) << "the wedge's size with normals";
    EXPECT_EQ(poFirst->m_oVertexList.m_uiVertexFormat, (ui32x)m_oDevice.m_fn_iGetVertexFormat(0, 1, 1, 0, 1));
    EXPECT_EQ(poFirst->m_a2_oDrawList[0].m_p_vData, poBuffer->m_poMaterialKit->m_fn_poGetMaterial(0));
    EXPECT_EQ(poSecond->m_a2_oDrawList[0].m_p_vData, &poBuffer->m_oDefaultMaterial) << "default states, not a null record";
    EXPECT_TRUE(oCatcher.m_fn_bSaw("Bad parameter."));
    EXPECT_EQ(poFirst->m_a2_oDrawList[1].m_poNext, poSecond->m_a2_oDrawList) << "draw lists chained within the mesh";
    // Reserved counts cover an element and those after it in the mesh: 4 + 4 = 8 vertices for the
    // first, its own 4 for the second. The second's 6 indices are its two triangles.
    EXPECT_EQ(poFirst->m_oList.m_uiReservedVertices, 8u);
    EXPECT_EQ(poSecond->m_oList.m_uiReservedVertices, 4u);
    EXPECT_EQ(poSecond->m_oList.m_uiReservedIndices, 6u);
    EXPECT_EQ(poFirst->m_oList.m_uiFlags, 1u) << "hardware transform only";
    EXPECT_TRUE(oCatcher.m_fn_bSaw("MenuEngine : Bad parameters"));
    EXPECT_EQ(poModule->m_oLightSelection.m_a4_iEnable[0], 1);
    EXPECT_EQ(poModule->m_oLightSelection.m_a4_iEnable[1], 0);
    EXPECT_TRUE(oCatcher.m_fn_bSaw("Bcp de vertices dans ce module 70000"));
    // The last element reserves its own vertices, not the total of 70000.
    EXPECT_EQ(po->m_dpoModules[1]->m_fn_poGetElement(0, 1)->m_oList.m_uiReservedVertices, 35000u);
    EXPECT_FALSE(oCatcher.m_fn_bSaw("Accum Vertex !"));

    // The modules' frame lists follow one another; prepare lists run every element.
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(&po->m_a2_oFirstList[0]);
    // The world matrix (35) is sent once for the LOD; each module then opens with 38, draws its
    // two elements as pairs of 66 and 85, and closes with 39.
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{35, 38, 40, 98, 103, 66, 85, 66, 85, 39, 38, 40, 98, 103, 66, 85, 66, 85, 39}));
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(&po->m_oSecondList);
    // Two modules of two elements give the preparation sequence four times.
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{103, 71, 77, 103, 71, 77, 103, 71, 77, 103, 71, 77}));
}

TEST_F(DrawFixture, DecompressionRespectsBufferRoomAndPerElementReleases)
{
    std::string oPacked = Write({true}, "packed.msh");
    Draw3D_SAnimBufferOptions oShared;
    oShared.m_bBuildSharedBuffer = 1;
    auto poShared = Open(oPacked, oShared);
    Draw3D_CCompressionVB *poVB = poShared->m_poAnimBuffer->m_poCompressionVB;
    ASSERT_NE(poVB, nullptr);
    EXPECT_EQ(poVB->m_uiStride, 24u);
    // The bytes of the largest mesh divided by the stride, plus one spare vertex: 5 * 24 / 24 + 1
    // = 6.
    EXPECT_EQ(poVB->m_uiNumVertices, 5u * 24 / 24 + 1);
    EXPECT_EQ(poVB->m_uiFlags, 7u | 0x200);
    Draw3D_CInstance *po = poShared->m_fn_poGetInstance(0);
    DrawnFloats(po); // locks the shared buffer once
    std::vector<ui8x> *poBytes = m_oDevice.m_fn_poVertexBuffer(poVB);
    ASSERT_NE(poBytes, nullptr);
    // A known filler, so that any byte written by the next draw would show.
    std::fill(poBytes->begin(), poBytes->end(), 0xAB);
    // Room for two vertices against five needed. The decompression must refuse as a whole instead
    // of filling what fits.
    poVB->m_uiNumVertices = 2; // too small for the element's five wedges
    AssertCatcher oCatcher;
    DrawnFloats(po);
    EXPECT_TRUE(oCatcher.m_fn_bSaw("Error on compression VB size"));
    for (ui8x uc : *poBytes)
        ASSERT_EQ(uc, 0xAB) << "nothing written";
    // Puts the true size back, since the shared scene lives on to the end of the test.
    poVB->m_uiNumVertices = 6;

    Draw3D_SAnimBufferOptions oPerElement;
    oPerElement.m_bPerElement = 1;
    auto poPer = Open(oPacked, oPerElement);
    Draw3D_CElement *poElement = poPer->m_fn_poGetInstance(0)->m_poLOD->m_dpoModules[0]->m_fn_poGetElement(2, 0); // the last: its release list ends the chain
    // In this mode the element owns a buffer on the device and fills it by decompression, so its
    // list has no vertex pointer in memory.
    EXPECT_EQ(poElement->m_oList.m_uiFlags & 0x40, 0x40u);
    EXPECT_EQ(poElement->m_oList.m_lpvVertices, nullptr);
    EXPECT_EQ(poElement->m_bHookDone, 1) << "decompressed when prepared";
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(poElement->m_a2_oReleaseList);
    // 103, 73 and 81 are the usual element release; 94, 96 and 80 are the additional ones of this
    // mode.
    EXPECT_EQ(m_oDevice.m_fn_oTypes(), (std::vector<i32x>{103, 73, 81, 94, 96, 80}));
    // Release clears the mark that was set when the element was prepared.
    EXPECT_EQ(poElement->m_bHookDone, 0);
}
