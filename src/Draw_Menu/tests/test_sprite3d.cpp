// 3D, viewport and mesh sprites, checked through the matrices and viewports they emit: the
// fit into the container, relative and world rotations, moves kept or recomputed, the viewport
// rectangle, and a mesh created once for all the sprites that show it.
#include "Draw_Menu/tests/MenuTestTools.h"
#include <cmath>

using namespace menu_test;

namespace
{
struct Sprite3D : EngineFixture
{
    TestContainer m_oContainer;
    Menu_CMeshKit *m_poKit = nullptr;
    Menu_CSpriteMesh *m_poMesh = nullptr;
    Menu_CSprite3D *m_poSprite = nullptr;

    void SetUp() override
    {
        EngineFixture::SetUp();
        // One mesh 64 wide and 32 high, its bounds starting at the origin.
        std::string oPath = WriteKit(m_oAsserts.m_oFolder, {{"Trophy", 64, 32, {{0, 0, 1, 1}}}}, "meshes.msh", true);
        m_poKit = m_oEngine.m_fn_poLoadMeshKit(oPath.c_str());
        ASSERT_TRUE(m_poKit);
        m_poMesh = m_poKit->m_fn_poGetMesh(0);
        ASSERT_TRUE(m_poMesh);
        m_poSprite = m_oEngine.m_fn_poNewSprite3D();
        m_poSprite->m_fn_vSetMesh(m_poMesh);
        m_poSprite->m_fn_vSetContainer(&m_oContainer);
        m_oContainer.m_fPosX = 100, m_oContainer.m_fPosY = 50, m_oContainer.m_fSizeX = 200, m_oContainer.m_fSizeY = 100;
    }
    void TearDown() override
    {
        m_oEngine.m_fn_vReleaseSprite(m_poSprite);
        m_oEngine.m_fn_vDeleteKit(m_poKit);
    }
    // A frame, then the world matrix the next frame sends first.
    CMatrix Frame()
    {
        m_oDevice.m_fn_vExecuteDisplayList(m_poSprite->m_fn_poGetDisplayList());
        m_oDevice.m_fn_vClear();
        m_oDevice.m_fn_vExecuteDisplayList(m_poSprite->m_fn_poGetDisplayList());
        EXPECT_FALSE(m_oDevice.m_oCommands.empty());
        EXPECT_EQ(m_oDevice.m_oCommands[0].m_iType, DLC_Cmd_SetWorldMatrix);
        return m_oDevice.m_oCommands[0].m_oMatrix;
    }
    static std::array<f32x, 3> Apply(const CMatrix &_roM, f32x x, f32x y, f32x z)
    {
        std::array<f32x, 3> o;
        for (i32x c = 0; c < 3; ++c)
            o[c] = x * _roM(0, c) + y * _roM(1, c) + z * _roM(2, c) + _roM(3, c);
        return o;
    }
    static void ExpectMatrix(const CMatrix &_roA, const CMatrix &_roB, const char *_szWhat)
    {
        for (i32x i = 0; i < 16; ++i)
            EXPECT_NEAR(_roA.m_a16_fData[i], _roB.m_a16_fData[i], 1e-5f) << _szWhat << " entry " << i;
    }
};
} // namespace

TEST_F(Sprite3D, FitsTheMeshIntoItsContainer)
{
    // Mode 3 on both axes: the mesh's bounds fill the container (y up from the viewport's bottom).
    m_oContainer.m_iHAlign = m_oContainer.m_iVAlign = 3;
    CMatrix o = Frame();
    std::array<f32x, 3> a = Apply(o, 0, 0, 0), b = Apply(o, 64, 32, 0);
    EXPECT_NEAR(a[0], 100.0f, 1e-3f);
    EXPECT_NEAR(b[0], 300.0f, 1e-3f);
    EXPECT_NEAR(a[1], 768.0f - 150.0f, 1e-3f);
    EXPECT_NEAR(b[1], 768.0f - 50.0f, 1e-3f);

    // Mode 4 on one axis: both scales take the smaller one (200 / 64 against 100 / 32).
    m_oContainer.m_iHAlign = 4;
    Frame();
    EXPECT_FLOAT_EQ(m_poSprite->m_oScaleMatrix(0, 0), 3.125f);
    EXPECT_FLOAT_EQ(m_poSprite->m_oScaleMatrix(1, 1), 3.125f);

    // Mode 1 centres the mesh at the container's scale.
    m_oContainer.m_iHAlign = m_oContainer.m_iVAlign = 1;
    o = Frame();
    EXPECT_NEAR(Apply(o, 32, 0, 0)[0], 200.0f, 1e-3f);
}

TEST_F(Sprite3D, RelativeAndWorldRotations)
{
    const f32x a = 0.4f;
    m_poSprite->m_fn_vRelativeRotate(2, a);
    ExpectMatrix(m_poSprite->m_oRotationMatrix, Menu_CSprite3D::s_fn_oAxisRotation(2, a), "RelativeRotate");
    m_poSprite->m_fn_vRelativePreRotate(2, a);
    ExpectMatrix(m_poSprite->m_oRotationMatrix, Menu_CSprite3D::s_fn_oAxisRotation(2, 2 * a), "RelativePreRotate");

    // Axis 3: the zero matrix collapses the sprite.
    m_poSprite->m_fn_vRelativeRotate(3, a);
    for (f32x f : m_poSprite->m_oRotationMatrix.m_a16_fData)
        EXPECT_EQ(f, 0.0f);
    m_poSprite->m_fn_vRotate(0, 0, 0);
    m_poSprite->m_fn_vRotateWorld(3, a);
    for (f32x f : m_poSprite->m_oWorldMatrix.m_a16_fData)
        EXPECT_EQ(f, 0.0f);

    // PreRotateWorld turns about the point W carries to the origin, which stays there.
    m_poSprite->m_oWorldMatrix.m_fn_vSetIdentity();
    m_poSprite->m_fn_vMoveWorld(10, 20, 30);
    m_poSprite->m_fn_vRotateWorld(1, 0.3f);
    m_poSprite->m_fn_vRotateWorld(0, -0.8f);
    const CMatrix &W = m_poSprite->m_oWorldMatrix;
    f32x p[3];
    for (i32x r = 0; r < 3; ++r)
        p[r] = -(W(3, 0) * W(r, 0) + W(3, 1) * W(r, 1) + W(3, 2) * W(r, 2));
    std::array<f32x, 3> o = Apply(W, p[0], p[1], p[2]);
    EXPECT_NEAR(std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]), 0.0f, 1e-3f);
    for (i32x iAxis = 0; iAxis < 3; ++iAxis)
    {
        m_poSprite->m_fn_vPreRotateWorld(iAxis, 0.7f);
        o = Apply(m_poSprite->m_oWorldMatrix, p[0], p[1], p[2]);
        EXPECT_NEAR(std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]), 0.0f, 1e-3f) << iAxis;
    }
    // Rotate: about z, then y, then x.
    m_poSprite->m_fn_vRotate(0.1f, 0.2f, 0.3f);
    CMatrix oExpected, oZY;
    CMatrix::Multiply(oZY, Menu_CSprite3D::s_fn_oAxisRotation(1, 0.2f), Menu_CSprite3D::s_fn_oAxisRotation(2, 0.3f));
    CMatrix::Multiply(oExpected, Menu_CSprite3D::s_fn_oAxisRotation(0, 0.1f), oZY);
    ExpectMatrix(m_poSprite->m_oRotationMatrix, oExpected, "Rotate");
}

TEST_F(Sprite3D, MovesKeptOrRecomputed)
{
    CMatrix oBefore = Frame();
    m_poSprite->m_fn_vMoveXY(15, 25);
    EXPECT_FLOAT_EQ(m_poSprite->m_oPlacementMatrix(3, 0), oBefore(3, 0) + 15);
    CMatrix oAfter = Frame();
    EXPECT_FLOAT_EQ(oAfter(3, 0), oBefore(3, 0));
    EXPECT_FLOAT_EQ(oAfter(3, 1), oBefore(3, 1));

    m_poSprite->m_fn_vMoveZ(7);
    m_poSprite->m_fn_vScaleZ(2.5f);
    Frame();
    EXPECT_FLOAT_EQ(m_poSprite->m_fn_fGetZ(), 7.0f);
    EXPECT_FLOAT_EQ(m_poSprite->m_fn_fGetZScale(), 2.5f);
    // A container scale other than 1 takes the z scale.
    m_oContainer.m_fScale = 2.0f;
    Frame();
    EXPECT_FLOAT_EQ(m_poSprite->m_fn_fGetZScale(), 2.0f);
}

TEST_F(Sprite3D, MeshCreatedOnceAndItsLevels)
{
    // The fixture's sprite created the mesh; a second sprite on it runs nothing again.
    DLC_SDisplayCommand *poCreation = (DLC_SDisplayCommand *)m_poMesh->m_oCreationList.m_p_vData;
    ASSERT_TRUE(poCreation);
    EXPECT_TRUE(m_poMesh->m_bCreated);
    m_oDevice.m_fn_vClear();
    Menu_CSprite3D *poSecond = m_oEngine.m_fn_poNewSprite3D();
    poSecond->m_fn_vSetMesh(m_poMesh);
    for (const DLC_SRecordedCommand &c : m_oDevice.m_oCommands)
        EXPECT_NE(c.m_p_vData, poCreation);
    EXPECT_EQ(poSecond->m_fn_poGetCreationList()[0].m_iType, DLC_Cmd_CallList);
    EXPECT_EQ(poSecond->m_fn_poGetCreationList()[0].m_p_vData, &m_poMesh->m_oCreationList);
    m_oEngine.m_fn_vReleaseSprite(poSecond);

    EXPECT_EQ(m_poMesh->m_iNumLod, 1);
    EXPECT_FLOAT_EQ(m_poMesh->m_a3_fMax[0] - m_poMesh->m_a3_fMin[0], 64.0f);
    m_poMesh->m_fn_vSetLod(1);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("ME : Mesh[Trophy] Bad LOD:1 Max Lod:1 !"));
    EXPECT_EQ(m_poMesh->m_iLod, 1);
}

TEST_F(Sprite3D, ViewportFitsTheContainer)
{
    Menu_CSpriteViewport *po = m_oEngine.m_fn_poNewSpriteViewport();
    TestContainer oBox;
    oBox.m_fPosX = 10.4f, oBox.m_fPosY = 20.6f, oBox.m_fSizeX = 400, oBox.m_fSizeY = 300;
    po->m_fn_vSetContainer(&oBox);
    DLC_SDisplayCommand oScene{DLC_Cmd_SetBlendMode, nullptr, nullptr, 0};
    i32x iBlend = 2;
    oScene.m_p_vData = &iBlend;
    po->m_fn_vSetSceneDL(&oScene);
    m_oDevice.m_fn_vClear();
    m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetDisplayList());
    EXPECT_EQ(po->m_fn_poGetViewport()->m_iX, 10);
    EXPECT_EQ(po->m_fn_poGetViewport()->m_iY, 21);
    EXPECT_EQ(po->m_fn_poGetViewport()->m_iWidth, 400);
    EXPECT_EQ(po->m_fn_poGetViewport()->m_iHeight, 300);
    // Its own viewport, the scene, then the engine's viewport, camera view and projection.
    EXPECT_EQ(Types(), (std::vector<i32x>{47, 32, 26, 103, 61, 47, 25, 27, 36, 37}));
    EXPECT_EQ(m_oDevice.m_oCommands[5].m_p_vData, m_oEngine.m_poViewport);

    oBox.m_iVAlign = 4;
    m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetDisplayList());
    EXPECT_EQ(po->m_fn_poGetViewport()->m_iWidth, 300);
    EXPECT_EQ(po->m_fn_poGetViewport()->m_iHeight, 225);

    // A null list is stored (no scene); a null callback changes nothing.
    po->m_fn_vSetSceneDL(nullptr);
    po->m_fn_vSetCallback(nullptr);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("MenuEngine : Bad parameter !"));
    EXPECT_EQ(po->m_fn_poGetSceneDL(), nullptr);
    EXPECT_EQ(po->m_a6_oRestoreList[0].m_iType, DLC_Cmd_None);
    m_oEngine.m_fn_vReleaseSprite(po);
}
