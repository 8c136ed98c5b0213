// Vertex colour lighting: the sun of a sky light baked into the colours of static geometry.
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiShader.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/VertexColorLighting.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace
{

// A shape of one triangle per three normals, with optional colours and one texture set.
NiTriShape *fn_pkShape(const std::vector<NiPoint3> &_rvecNormals, const NiColorA *_pkColors = nullptr,
                       ui16x _usNBT = 0)
{
    const ui16x usV = ui16x(_rvecNormals.size());
    auto *pkVertex = new NiPoint3[usV];
    // A non-zero _usNBT makes the normal array three runs of usV vectors: normals first, then
    // binormals and tangents. Three vertices need 9 entries, and the data reads past the array if
    // only 3 are allocated.
    const ui32x uiNormals = _usNBT ? 3u * usV : usV;
    auto *pkNormal = new NiPoint3[uiNormals];
    auto *pkTexture = new NiPoint2[usV];
    for (ui16x us = 0; us < usV; ++us)
    {
        // The alternating y keeps the triangle from collapsing into a line: three vertices give
        // (0,0), (1,1) and (2,0).
        pkVertex[us] = NiPoint3(f32x(us), f32x(us % 2), 0.0f);
        pkNormal[us] = _rvecNormals[us];
        pkTexture[us] = NiPoint2(f32x(us) / 4, 0.5f);
    }
    for (ui32x ui = usV; ui < uiNormals; ++ui)
        pkNormal[ui] = NiPoint3(1.0f, 0.0f, 0.0f);
    NiColorA *pkColor = nullptr;
    if (_pkColors)
    {
        // The geometry data takes ownership of its arrays and frees them, so the caller's colours,
        // which may lie on the stack, are copied to the heap first.
        pkColor = new NiColorA[usV];
        std::memcpy(static_cast<void *>(pkColor), _pkColors, sizeof(NiColorA) * usV);
    }
    const ui16x usTriangles = ui16x(usV / 3);
    auto *pusList = new ui16x[3 * usTriangles];
    for (ui16x us = 0; us < 3 * usTriangles; ++us)
        pusList[us] = us;
    return new NiTriShape(usV, pkVertex, pkNormal, pkColor, pkTexture, 1, _usNBT, usTriangles, pusList);
}

// Lights one sky light and gives each test an empty root to hang shapes on. m_kL is the direction
// the light travels in, so a normal of -m_kL faces the sun and m_kL faces away. The expected
// colours in the tests follow from the ambient (0.2, 0.3, 0.4) and diffuse (0.5, 0.9, 0.1) loaded
// here.
class VertexColorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        const char *szLights = R"(<l><light><direction horizontal="30" vertical="40"/>
            <ambient r="0.2" g="0.3" b="0.4"/><diffuse r="0.5" g="0.9" b="0.1"/></light></l>)";
        // A failed assertion here ends SetUp and skips the test body, so light 0 is not touched
        // when the text did not load.
        ASSERT_TRUE(m_oLights.fnLoadText(szLights, strlen(szLights)));
        m_pkSun = m_oLights.fnGetAt(0)->m_spSun;
        m_kL = m_pkSun->GetWorldDirection();
        // The tests use m_kL directly as a normal and scale it by cosines, which gives the
        // expected values only at unit length.
        ASSERT_NEAR(m_kL.Length(), 1.0f, 1e-5f);
        m_spRoot = new NiNode;
    }
    static void fn_vExpectColor(const NiColorA &_rkGot, f32x r, f32x g, f32x b, f32x a, const char *_szWhat)
    {
        EXPECT_NEAR(_rkGot.r, r, 1e-5f) << _szWhat;
        EXPECT_NEAR(_rkGot.g, g, 1e-5f) << _szWhat;
        EXPECT_NEAR(_rkGot.b, b, 1e-5f) << _szWhat;
        EXPECT_NEAR(_rkGot.a, a, 1e-5f) << _szWhat;
    }

    CSkyLights m_oLights;
    NiDirectionalLight *m_pkSun = nullptr;
    NiPoint3 m_kL;
    NiNodePtr m_spRoot;
};

TEST_F(VertexColorTest, ColoursStartWhiteAndTakeAmbientPlusFallingDiffuse)
{
    // Facing the light, facing away, and at 60 degrees from facing it.
    NiPoint3 kSide = m_kL.UnitCross(NiPoint3(0.0f, 0.0f, 1.0f));
    // kSide is a unit vector at right angles to the light, so 0.5 and 0.8660254 are the cosine and
    // sine of 60 degrees: the normal has length 1 and its dot product with -m_kL is 0.5.
    NiPoint3 kSlant = -m_kL * 0.5f + kSide * 0.8660254f;
    NiTriShape *pkShape = fn_pkShape({-m_kL, m_kL, kSlant});
    m_spRoot->AttachChild(pkShape);
    NiMaterialProperty *pkMaterial = new NiMaterialProperty;
    pkShape->AttachProperty(pkMaterial);
    const ui32x uiRevision = pkMaterial->GetRevisionID();
    pkShape->SetShader(new NiShader("Road"));
    // Kept to show below that the very same position array is still in use after the pass, not a
    // copy of it.
    NiPoint3 *pkVertices = pkShape->GetModelData()->GetVertices();

    fn_vPrepareVertexColors(m_spRoot, m_pkSun);

    NiGeometryData *pkData = pkShape->GetModelData();
    ASSERT_NE(pkData->GetColors(), nullptr);
    fn_vExpectColor(pkData->GetColors()[0], 0.7f, 1.0f, 0.5f, 1.0f, "facing: 0.3 + 0.9 limited to 1");
    // The cosine is -1 here and must count as 0; otherwise red would become 0.2 - 0.5.
    fn_vExpectColor(pkData->GetColors()[1], 0.2f, 0.3f, 0.4f, 1.0f, "away: ambient only");
    // Ambient plus half the diffuse: 0.2 + 0.25, 0.3 + 0.45 and 0.4 + 0.05.
    fn_vExpectColor(pkData->GetColors()[2], 0.45f, 0.75f, 0.45f, 1.0f, "half the diffuse");

    // Three revisions, matching the three material colours that are white afterwards. White leaves
    // the baked colours untinted.
    EXPECT_EQ(pkMaterial->GetRevisionID(), uiRevision + 3);
    EXPECT_EQ(pkMaterial->GetAmbientColor(), NiColor(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(pkMaterial->GetDiffuseColor(), NiColor(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(pkMaterial->GetSpecularColor(), NiColor(1.0f, 1.0f, 1.0f));
    auto *pkVertexColor = NiDynamicCast<NiVertexColorProperty>(pkShape->GetProperty(NiProperty::VERTEX_COLOR));
    ASSERT_NE(pkVertexColor, nullptr);
    // With the vertex colours as emissive source and emissive-only lighting, the baked light is
    // shown as it is and no light is added to it a second time.
    EXPECT_EQ(pkVertexColor->GetSourceMode(), NiVertexColorProperty::SOURCE_EMISSIVE);
    EXPECT_EQ(pkVertexColor->GetLightingMode(), NiVertexColorProperty::LIGHTING_E);
    EXPECT_EQ(pkShape->GetShader(), nullptr);

    // Replaced without normals, method 0; positions and texture coordinates kept.
    EXPECT_EQ(pkData->GetNormals(), nullptr);
    EXPECT_EQ(pkData->GetNormalBinormalTangentMethod(), 0u);
    EXPECT_EQ(pkData->GetVertices(), pkVertices);
    EXPECT_EQ(pkData->GetVertexCount(), 3u);
    ASSERT_EQ(pkData->GetTextureSets(), 1u);
    EXPECT_EQ(pkData->GetTextureSet(0)[2].x, 0.5f);

    // A second pass finds no normals and leaves the colours alone.
    fn_vPrepareVertexColors(m_spRoot, m_pkSun);
    // Baking multiplies into the colours present, so a repeated bake would turn the red of this
    // unlit vertex from 0.2 into 0.04.
    fn_vExpectColor(pkData->GetColors()[1], 0.2f, 0.3f, 0.4f, 1.0f, "second pass");
    EXPECT_EQ(pkMaterial->GetRevisionID(), uiRevision + 3);
}

TEST_F(VertexColorTest, ExistingColoursAreMultipliedAndLimitedWithTheWorldRotation)
{
    // The 2.0 and the 1.5 lie outside the normal range on purpose, to show where the limiting
    // happens.
    const NiColorA a_kColors[3] = {NiColorA(0.5f, 0.5f, 2.0f, 1.5f), NiColorA(1.0f, 1.0f, 1.0f, 0.25f),
                                   NiColorA(0.0f, 1.0f, 0.5f, 1.0f)};
    NiTriShape *pkShape = fn_pkShape({-m_kL, -m_kL, m_kL}, a_kColors);
    // Turned half round under its parent: the normal facing the light in the shape's own
    // space faces away in the world, and the other way round.
    NiNode *pkTurned = new NiNode;
    NiMatrix3 kHalf;
    NiPoint3 kAxis = m_kL.UnitCross(NiPoint3(0.0f, 0.0f, 1.0f));
    // The axis is at right angles to the light, so half a turn maps m_kL exactly onto -m_kL; a
    // turn about the light itself would change nothing.
    kHalf.MakeRotation(NI_PI, kAxis);
    pkTurned->SetRotate(kHalf);
    // Scale and translation must not reach the normals. A normal three times as long would give
    // the last vertex a blue of (0.4 + 0.3) * 0.5 = 0.35 instead of 0.25.
    pkTurned->SetScale(3.0f);
    pkTurned->SetTranslate(NiPoint3(100.0f, 0.0f, 0.0f));
    pkTurned->AttachChild(pkShape);
    m_spRoot->AttachChild(pkTurned);
    auto *pkExisting = new NiVertexColorProperty;
    pkShape->AttachProperty(pkExisting);

    // No update of the scene is made before this call, so the pass itself must arrive at the world
    // rotation from the parents.
    fn_vPrepareVertexColors(m_spRoot, m_pkSun);
    const NiColorA *pkColors = pkShape->GetModelData()->GetColors();
    // Blue is 2.0 * 0.4 = 0.8: the product is limited, not the colour going in, which would give
    // 0.4.
    fn_vExpectColor(pkColors[0], 0.1f, 0.15f, 0.8f, 1.0f, "ambient only, alpha limited");
    fn_vExpectColor(pkColors[1], 0.2f, 0.3f, 0.4f, 0.25f, "ambient only");
    // The light (0.7, 1.2, 0.5) times the colour (0, 1, 0.5), with green limited to 1.
    fn_vExpectColor(pkColors[2], 0.0f, 1.0f, 0.25f, 1.0f, "facing in the world");
    // A property already on the shape is switched to the new modes in place, not replaced by
    // another.
    EXPECT_EQ(pkShape->GetProperty(NiProperty::VERTEX_COLOR), pkExisting);
    EXPECT_EQ(pkExisting->GetSourceMode(), NiVertexColorProperty::SOURCE_EMISSIVE);
    EXPECT_EQ(pkExisting->GetLightingMode(), NiVertexColorProperty::LIGHTING_E);
}

TEST_F(VertexColorTest, KeptDataAndDataWithoutNormalsAreLeftAlone)
{
    // The audience bank keeps everything (63).
    NiTriShape *pkAudience = fn_pkShape({-m_kL, m_kL, m_kL});
    pkAudience->GetModelData()->SetKeepFlags(63);
    m_spRoot->AttachChild(pkAudience);
    // Binormals and tangents go with the normals.
    NiTriShape *pkBumped = fn_pkShape({-m_kL, m_kL, m_kL}, nullptr, 0x1000);
    m_spRoot->AttachChild(pkBumped);

    // The first test shows that a baked shape loses its shader, so one that is still here proves
    // the shape was skipped altogether.
    pkAudience->SetShader(new NiShader("Audience"));
    fn_vPrepareVertexColors(m_spRoot, m_pkSun);
    EXPECT_NE(pkAudience->GetModelData()->GetNormals(), nullptr);
    EXPECT_NE(pkAudience->GetShader(), nullptr);
    EXPECT_EQ(pkAudience->GetModelData()->GetColors(), nullptr);
    EXPECT_EQ(pkAudience->GetProperty(NiProperty::VERTEX_COLOR), nullptr);
    EXPECT_EQ(pkBumped->GetModelData()->GetNormals(), nullptr);
    // The method must fall to 0 together with the normals, since it describes binormals and
    // tangents that are no longer there.
    EXPECT_EQ(pkBumped->GetModelData()->GetNormalBinormalTangentMethod(), 0u);
    fn_vExpectColor(pkBumped->GetModelData()->GetColors()[0], 0.7f, 1.0f, 0.5f, 1.0f, "bumped");
}

} // namespace
